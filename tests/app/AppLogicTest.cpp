// The interface's logic without windows: the classic menu as data, the panel's list rules, the
// notice texts, the placement arithmetic, the permission steps and the typed key.
#include "app/KeyEntry.h"
#include "app/MenuModel.h"
#include "app/NoticeTexts.h"
#include "app/PanelLists.h"
#include "app/Permissions.h"
#include "app/Placement.h"
#include "app/StateTexts.h"
#include "engine/Transfers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kovela {
namespace {

// The default sender differs from the "Ev" used by files() and image(), so an expected notice
// title also shows which helper made the item.
ClipItem text(const QString& t, const QString& from = QStringLiteral("Ofis")) {
  return ClipItem{ClipKind::text, t, from, 1, std::nullopt, {}};
}
ClipItem files(const QString& caption, QList<QUrl> urls = {}) {
  return ClipItem{ClipKind::files, caption, QStringLiteral("Ev"), 1, std::nullopt, std::move(urls)};
}
ClipItem image(const QString& caption) { return ClipItem{ClipKind::image, caption, QStringLiteral("Ev"), 1, QByteArray("x"), {}}; }

// Flattens one level of a menu, with separators as "---", so that order and grouping can be
// compared as a single list. Children are not followed.
QStringList titles(const QList<MenuEntry>& entries) {
  QStringList out;
  for (const MenuEntry& entry : entries) out.append(entry.kind == MenuEntry::Kind::Separator ? QStringLiteral("---") : entry.title);
  return out;
}

// Matches the whole title on one level and returns the first hit, or null. The pointer leads into
// `entries`, so the list must outlive its use: a temporary list will do only within the same full
// expression.
const MenuEntry* find(const QList<MenuEntry>& entries, const QString& title) {
  for (const MenuEntry& entry : entries) {
    if (entry.title == title) return &entry;
  }
  return nullptr;
}

TEST(ClassicMenu, EmptyHistoryAndTheFixedOrder) {
  MenuState state;
  state.key = QStringLiteral("AAAA-BBBB-CCCC-DDDD");
  state.version = QStringLiteral("1.2.3");
  const QList<MenuEntry> menu = buildClassicMenu(state);
  // The complete list is compared, so an item added, dropped or moved anywhere in the menu fails
  // here.
  EXPECT_EQ(titles(menu),
            (QStringList{QStringLiteral("Paneli aç"), QStringLiteral("---"), QStringLiteral("Aynı ağda cihaz bekleniyor…"),
                         QStringLiteral("---"), QStringLiteral("Son kopyalananlar"), QStringLiteral("Henüz yok"), QStringLiteral("---"),
                         QStringLiteral("Dosya gönder…"), QStringLiteral("Gelen dosyalar klasörü"), QStringLiteral("---"),
                         QStringLiteral("Eşitleme açık"), QStringLiteral("Kopyalanan dosyaları da gönder"), QStringLiteral("Bildirim"),
                         QStringLiteral("Girişte otomatik başlat"), QStringLiteral("---"), QStringLiteral("Telefonu bağla…"),
                         QStringLiteral("Eşleştirme anahtarı: AAAA-BBBB-CCCC-DDDD"), QStringLiteral("Cihazı IP ile ekle…"),
                         QStringLiteral("Bluetooth ile eşleştir"), QStringLiteral("---"), QStringLiteral("Sürüm 1.2.3"),
                         QStringLiteral("Kovela Sync'ten çık")}));
  EXPECT_EQ(find(menu, QStringLiteral("Henüz yok"))->indent, 1);
  EXPECT_EQ(find(menu, QStringLiteral("Henüz yok"))->kind, MenuEntry::Kind::Info);
  EXPECT_EQ(find(menu, QStringLiteral("Dosya gönder…"))->shortcut, QStringLiteral("Ctrl+O"));
  EXPECT_EQ(find(menu, QStringLiteral("Kovela Sync'ten çık"))->shortcut, QStringLiteral("Ctrl+Q"));
  EXPECT_EQ(titles(find(menu, QStringLiteral("Bluetooth ile eşleştir"))->children),
            (QStringList{QStringLiteral("Bluetooth"), QStringLiteral("Yakında eşleşmemiş cihaz yok")}));
  // The menu built here is a temporary that lives to the end of the statement, long enough for the
  // pointer from find() to be followed.
  EXPECT_EQ(titles(find(buildClassicMenu(state), QStringLiteral("Sürüm 1.2.3"))->children),
            (QStringList{QStringLiteral("Otomatik güncelle"), QStringLiteral("Şimdi denetle")}));
}

TEST(ClassicMenu, HistoryEntriesTitlesShortcutsAndTooltips) {
  MenuState state;
  // Each of these six items exercises one title rule: line break, exactly 45 characters, one more
  // than that, files, image, and blanks at both ends.
  state.history = {text(QStringLiteral("ilk satır\nikinci satır")), text(QString(45, u'a')), text(QString(46, u'b')),
                   files(QStringLiteral("2 dosya · 3 KB")), image(QStringLiteral("Görsel · 1 KB")), text(QStringLiteral("  \tboşluklu\t "))};
  // Brings the history to twelve items, two more than the menu shows. Rows 6 to 9 are then "eski
  // 0" to "eski 3", and the last two fall away.
  for (int i = 0; i < 6; ++i) state.history.append(text(QStringLiteral("eski %1").arg(i)));
  const QList<MenuEntry> menu = buildClassicMenu(state);
  QList<MenuEntry> entries;
  // Picking rows by action keeps this test independent of where the history sits in the menu.
  for (const MenuEntry& entry : menu) {
    if (entry.action == MenuAction::CopyHistory) entries.append(entry);
  }
  ASSERT_EQ(entries.size(), 10) << "ten entries at most";
  EXPECT_EQ(entries[0].title, QStringLiteral("ilk satır ⏎ ikinci satır"));
  EXPECT_EQ(entries[1].title, QString(45, u'a')) << "45 characters are shown whole";
  // The ellipsis comes on top of the 45 characters kept, so a shortened title is 46 long.
  EXPECT_EQ(entries[2].title, QString(45, u'b') + QStringLiteral("…"));
  // Files and images carry the program's own symbols, not emoji a font may lack.
  EXPECT_EQ(entries[3].title, QStringLiteral("2 dosya · 3 KB"));
  EXPECT_EQ(entries[3].icon, QStringLiteral("doc"));
  EXPECT_EQ(entries[4].title, QStringLiteral("Görsel · 1 KB"));
  EXPECT_EQ(entries[4].icon, QStringLiteral("photo"));
  EXPECT_TRUE(entries[0].icon.isEmpty());
  // Spaces and tabs are removed at both ends.
  EXPECT_EQ(entries[5].title, QStringLiteral("boşluklu"));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(entries[i].tag, i);
    EXPECT_EQ(entries[i].indent, 1);
    // Index 0 has Ctrl+1 and index 8 has Ctrl+9; the tenth row has no single digit left and
    // carries an empty shortcut.
    EXPECT_EQ(entries[i].shortcut, i < 9 ? QStringLiteral("Ctrl+%1").arg(i + 1) : QString());
  }
  EXPECT_EQ(entries[0].tooltip, QStringLiteral("Ofis · tıkla, panoya kopyala"));
  EXPECT_EQ(entries[3].tooltip, QStringLiteral("Ev · tıkla, dosya yöneticisinde göster ve panoya koy"));
  // A null pointer here means that the placeholder of the empty history is gone.
  EXPECT_FALSE(find(menu, QStringLiteral("Henüz yok")));
}

TEST(ClassicMenu, SwitchesAndConditionalItems) {
  MenuState state;
  state.enabled = false;
  state.notifyText = state.notifyImage = state.notifyFiles = false;
  state.phoneAccess = true;
  state.serverError = QStringLiteral("Port 47820 açılamadı: Address already in use");
  // The second peer reports no version, which the menu line shows as "eski sürüm" in the place
  // where the first one has "1.0".
  state.activePeers = {Peer{QStringLiteral("10.0.0.2"), 47820, QStringLiteral("Ofis"), 0, QStringLiteral("1.0")},
                       Peer{QStringLiteral("10.0.0.3"), 47820, QStringLiteral("Ev"), 0, QString()}};
  state.bluetoothState = BluetoothState::on;
  state.unpairedNearby = {QStringLiteral("Dizüstü"), QStringLiteral("Masaüstü")};
  state.updaterBusy = true;
  const QList<MenuEntry> menu = buildClassicMenu(state);
  // Index 2 follows the panel item and the first separator, the place where the waiting text
  // stands when no peer is active.
  EXPECT_EQ(menu[2].title, QStringLiteral("Bağlı: Ofis · 1.0, Ev · eski sürüm"));
  const MenuEntry* error = find(menu, QStringLiteral("Port 47820 açılamadı: Address already in use"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->icon, QStringLiteral("warning"));
  EXPECT_FALSE(find(menu, QStringLiteral("Eşitleme açık"))->checked);
  const MenuEntry* phone = find(menu, QStringLiteral("Telefon erişimi açık"));
  ASSERT_TRUE(phone);
  EXPECT_TRUE(phone->checked);
  EXPECT_EQ(titles(find(menu, QStringLiteral("Bildirim"))->children).last(), QStringLiteral("Tümünü aç"));
  // One kind switched on is enough to turn the last item from "Tümünü aç" into "Tümünü kapat".
  // `menu` was built before this change and keeps the earlier state, so the menu has to be built
  // again.
  state.notifyImage = true;
  EXPECT_EQ(titles(find(buildClassicMenu(state), QStringLiteral("Bildirim"))->children).last(), QStringLiteral("Tümünü kapat"));
  const QList<MenuEntry> bluetooth = find(menu, QStringLiteral("Bluetooth ile eşleştir"))->children;
  EXPECT_EQ(titles(bluetooth), (QStringList{QStringLiteral("Bluetooth açık"), QStringLiteral("Dizüstü"), QStringLiteral("Masaüstü")}));
  // The tag counts devices, not rows: the switch takes row 0, so the second device is on row 2
  // with tag 1.
  EXPECT_EQ(bluetooth[2].tag, 1);
  // No version was set in this state, so the title ends after the blank, and find() needs that
  // blank to match.
  EXPECT_EQ(titles(find(menu, QStringLiteral("Sürüm "))->children).last(), QStringLiteral("Denetleniyor…"));
  // A program the package manager installed offers no update items of its own.
  state.updatesByPackage = true;
  // updaterBusy is still true, yet the package line is the sole child: it takes precedence over
  // "Denetleniyor…". The children are copied before the temporary menu goes away.
  const QList<MenuEntry> version = find(buildClassicMenu(state), QStringLiteral("Sürüm "))->children;
  EXPECT_EQ(titles(version), QStringList{QStringLiteral("Güncellemeler paket yöneticisinden gelir")});
  EXPECT_EQ(version[0].kind, MenuEntry::Kind::Info);
  // A key the keyring cannot keep may be kept in the private file from the menu too.
  const auto keyMenu = [](const QList<MenuEntry>& entries) {
    // Searched by prefix, so the key's value does not matter. The entry is returned by value
    // because the callers pass temporary menus, and the menu must contain a key item, as the
    // iterator is dereferenced unchecked.
    return *std::find_if(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.title.startsWith(QStringLiteral("Eşleştirme anahtarı: ")); });
  };
  EXPECT_EQ(keyMenu(buildClassicMenu(state)).children.size(), 3);
  state.keyInMemoryOnly = true;
  const QList<MenuEntry> key = keyMenu(buildClassicMenu(state)).children;
  EXPECT_EQ(key.last().title, QStringLiteral("Anahtarı dosyada sakla"));
  EXPECT_EQ(key.last().action, MenuAction::KeepKeyInFile);
  // A build with no update server offers neither a check nor automatic updates.
  state.updatesByPackage = false;
  state.noUpdateAddress = true;
  const QList<MenuEntry> none = find(buildClassicMenu(state), QStringLiteral("Sürüm "))->children;
  EXPECT_EQ(titles(none), QStringList{noUpdateAddressText()});
  EXPECT_EQ(none[0].kind, MenuEntry::Kind::Info);
}

TEST(StatusItem, Tooltip) {
  EXPECT_EQ(statusTooltip(0), QStringLiteral("Kovela Sync — cihaz bekleniyor"));
  EXPECT_EQ(statusTooltip(2), QStringLiteral("Kovela Sync — 2 cihaza bağlı"));
  // The same peer count would otherwise claim a connection; the second argument overrides it.
  EXPECT_EQ(statusTooltip(1, true), QStringLiteral("Kovela Sync — bağlantı noktası açılamadı"))
      << "nothing can arrive while the port is taken: no claim of a connection";
}

TEST(KeyEntry, TheGeneratedKeyTypedAnyWayIsStoredDashed) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // The first five rows hold four groups of four characters: case is ignored, and blanks or dashes
  // may stand between the groups or be left out. "6LV 4655D DH6T MY8V" also has sixteen
  // characters, but its first blank comes after the third one, so it is kept as typed.
  const Case cases[] = {
      {"6lv4 655d dh6t my8v", "6LV4-655D-DH6T-MY8V"},
      {"6LV4-655D-DH6T-MY8V", "6LV4-655D-DH6T-MY8V"},
      {"6lv4655ddh6tmy8v", "6LV4-655D-DH6T-MY8V"},
      {"  6LV4 - 655D  DH6T-my8v\t", "6LV4-655D-DH6T-MY8V"},
      {"6LV4-655DDH6T MY8V", "6LV4-655D-DH6T-MY8V"},
      // Anything else is the user's own passphrase and stays as typed.
      {"6LV 4655D DH6T MY8V", "6LV 4655D DH6T MY8V"},      // blanks inside a group
      {"OLV4 655D DH6T MY8V", "OLV4 655D DH6T MY8V"},      // O is not in the keys' alphabet
      {"6LV4 655D DH6T MY8V X", "6LV4 655D DH6T MY8V X"},  // 17 characters
      {"benim gizli cümlem", "benim gizli cümlem"},
  };
  // fromUtf8 is needed because the table holds Turkish letters outside ASCII, and the typed text
  // is printed with a failure to identify the row.
  for (const Case& c : cases) {
    EXPECT_EQ(keyFromTyped(QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored)) << c.typed;
  }
}

TEST(StatusItem, TransferLines) {
  struct Case {
    Transfer transfer;
    const char* progress;
  };
  // Speed uses decimal megabytes and a decimal comma: 12,345,678 / 1,000,000 gives 12,3, where
  // division by 1024 * 1024 would give 11,8. A speed of 0 leaves that part out, and the flag
  // before the percentage chooses the arrow's direction.
  const Case cases[] = {
      {{QStringLiteral("t1"), QStringLiteral("film.mkv"), QStringLiteral("Bravo"), true, 45, 12'345'678}, "→ Bravo · %45 · 12,3 MB/sn"},
      {{QStringLiteral("t2"), QStringLiteral("yedek.tar"), QStringLiteral("Ofis"), false, 3, 0}, "← Ofis · %3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transferProgressText(c.transfer), QString::fromUtf8(c.progress));
    // The tooltip line must be the name, a blank and the very text checked above, so the two
    // cannot drift apart.
    EXPECT_EQ(transferTooltipLine(c.transfer), c.transfer.name + u' ' + QString::fromUtf8(c.progress));
  }
}

TEST(PanelList, FivePinsAndFourHistoryWithoutASearch) {
  QList<ClipItem> pins;
  QList<ClipItem> history;
  for (int i = 0; i < 7; ++i) pins.append(text(QStringLiteral("pin %1").arg(i)));
  for (int i = 0; i < 10; ++i) history.append(text(QStringLiteral("geçmiş %1").arg(i)));
  history.insert(2, text(QStringLiteral("pin 3")));  // pinned and in the history: shown once, as the pin
  const QList<ClipItem> list = panelList(history, pins, QString());
  // Five of the seven pins and four history items make nine rows: pins at 0 to 4, history at 5 to
  // 8.
  ASSERT_EQ(list.size(), 9);
  EXPECT_EQ(list[4].text, QStringLiteral("pin 4"));
  EXPECT_EQ(list[5].text, QStringLiteral("geçmiş 0"));
  // Without the removal of the duplicate, "pin 3" from history index 2 would stand here and push
  // "geçmiş 2" to row 8.
  EXPECT_EQ(list[7].text, QStringLiteral("geçmiş 2")) << "the pinned text left the history part";
  // 7 pins + 11 history items - 1 duplicate = 17. Items beyond the visible nine are counted too.
  EXPECT_EQ(searchableCount(history, pins), 17);
}

TEST(PanelList, SearchFindsTextAndSenderAndStopsAtTwelve) {
  QList<ClipItem> history{text(QStringLiteral("Toplantı notları"), QStringLiteral("Ofis")), text(QStringLiteral("başka"), QStringLiteral("OFİS LAPTOP")),
                          files(QStringLiteral("rapor.pdf · 1 MB")), text(QStringLiteral("alakasız"), QStringLiteral("Ev"))};
  // Blanks around the search are ignored, and a lower-case query finds the capitalised word.
  EXPECT_EQ(panelList(history, {}, QStringLiteral("  toplantı ")).size(), 1);
  EXPECT_EQ(panelList(history, {}, QStringLiteral("laptop")).size(), 1) << "the sender counts, in any case";
  QList<ClipItem> many;
  // Thirty matches, so the result below comes from the limit of a search, which is twelve and not
  // the nine rows shown without one.
  for (int i = 0; i < 30; ++i) many.append(text(QStringLiteral("eşleşen %1").arg(i)));
  EXPECT_EQ(panelList(many, {}, QStringLiteral("eşleşen")).size(), 12);
  EXPECT_TRUE(panelList(many, {}, QStringLiteral("yok böyle")).isEmpty());
}

TEST(PanelList, PreviewIsOneLineOfSixty) {
  EXPECT_EQ(panelPreview(text(QString(60, u'x'))), QString(60, u'x'));
  // As in the menu, the ellipsis is added to the kept characters: 60 + 1.
  EXPECT_EQ(panelPreview(text(QString(61, u'x'))), QString(60, u'x') + QStringLiteral("…"));
  EXPECT_EQ(panelPreview(text(QStringLiteral("a\nb"))), QStringLiteral("a ⏎ b"));
  EXPECT_EQ(panelPreview(image(QStringLiteral("Görsel · 2 KB"))), QStringLiteral("Görsel · 2 KB")) << "the row's icon tells the kind";
}

TEST(Notices, ReceivedItemTexts) {
  // The three flags are the switches for text, images and files, in that order; the three refusals
  // below each turn off the one that belongs to the item's kind.
  std::optional<Notice> notice = receivedNotice(text(QString(120, u'a')), true, true, true);
  EXPECT_EQ(notice->title, QStringLiteral("Ofis cihazından kopyalandı"));
  EXPECT_EQ(notice->body, QString(120, u'a'));
  EXPECT_EQ(receivedNotice(text(QString(121, u'a')), true, true, true)->body, QString(120, u'a') + QStringLiteral("…"));
  // Line breaks are replaced before the ends are trimmed. Trimming first would remove both breaks
  // and leave just "ortada".
  EXPECT_EQ(receivedNotice(text(QStringLiteral("\nortada\n")), true, true, true)->body, QStringLiteral("⏎ ortada ⏎"));
  EXPECT_FALSE(receivedNotice(text(QStringLiteral("x")), false, true, true));

  notice = receivedNotice(image(QStringLiteral("Görsel · 1 KB")), true, true, true);
  EXPECT_EQ(notice->title, QStringLiteral("Ev cihazından görsel geldi"));
  EXPECT_TRUE(notice->revealOnClick.isEmpty());
  EXPECT_FALSE(receivedNotice(image(QStringLiteral("x")), true, false, true));

  const QUrl first = QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads/Kovela Sync/a.txt"));
  // Two files arrive, but a click reveals only the first of them.
  notice = receivedNotice(files(QStringLiteral("2 dosya · 3 KB"), {first, QUrl::fromLocalFile(QStringLiteral("/x"))}), true, true, true);
  EXPECT_EQ(notice->title, QStringLiteral("Ev cihazından dosya geldi"));
  EXPECT_EQ(notice->body, QStringLiteral("2 dosya · 3 KB\nİndirilenler › Kovela Sync klasörüne kaydedildi. Tıkla, klasörü aç."));
  EXPECT_EQ(notice->revealOnClick, QList<QUrl>{first});
  // With no file addresses there is nothing to reveal, so the click opens the inbox folder.
  EXPECT_TRUE(receivedNotice(files(QStringLiteral("x")), true, true, true)->openInboxOnClick);
  EXPECT_FALSE(receivedNotice(files(QStringLiteral("x")), true, true, false));
}

TEST(Placement, PanelTable) {
  const QRect screen(0, 30, 1920, 1020);  // a top bar of 30
  struct Case {
    const char* what;
    std::optional<QRect> anchor;
    QSize natural;
    QRect expected;
  };
  // The panel is centred on the icon: 1500 + 10 - 340 / 2 = 1340. It starts 6 below the visible
  // area's top, 30 + 6 = 36, and stays 8 from the side edges: 1920 - 340 - 8 = 1572. Without an
  // anchor the right margin is 10, giving 1570. The tall panel is cut to 1020 - 16 = 1004. At the
  // bottom it ends 6 above the icon, 1045 - 6 = 539 + 500, or 6 above the area's end, 1050 - 6 =
  // 544 + 500.
  const Case cases[] = {
      {"under the icon", QRect(1500, 5, 20, 20), QSize(340, 500), QRect(1340, 36, 340, 500)},
      {"near the left edge", QRect(10, 5, 20, 20), QSize(340, 500), QRect(8, 36, 340, 500)},
      {"near the right edge", QRect(1900, 5, 20, 20), QSize(340, 500), QRect(1572, 36, 340, 500)},
      {"no anchor: top right", std::nullopt, QSize(340, 500), QRect(1570, 36, 340, 500)},
      {"wider content", QRect(1500, 5, 20, 20), QSize(400, 500), QRect(1310, 36, 400, 500)},
      {"taller than the screen", std::nullopt, QSize(340, 3000), QRect(1570, 36, 340, 1004)},
      {"a tray at the bottom, over the screen", QRect(1500, 1045, 20, 20), QSize(340, 500), QRect(1340, 539, 340, 500)},
      {"a tray at the bottom, beside it", QRect(1500, 1052, 20, 20), QSize(340, 500), QRect(1340, 544, 340, 500)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panelGeometry(c.natural, c.anchor, screen), c.expected) << c.what;
  }
}

TEST(Placement, ATrayThatReservesNoSpaceIsNeverCovered) {
  // A tray drawn over the screen (no strut): the visible area starts at 0 and holds the icon.
  const QRect screen(0, 0, 1366, 768);
  const QRect icon(1340, 2, 24, 24);
  const QRect panel = panelGeometry(QSize(340, 900), icon, screen);
  // QRect::bottom() is the last row inside the rectangle, here 25, so 1 is added to get the edge:
  // 26 + 6 = 32.
  EXPECT_EQ(panel.top(), icon.bottom() + 1 + 6) << "hangs below the icon";
  EXPECT_FALSE(panel.intersects(icon));
  // From 32 to 760 leaves 728 of the 900 pixels asked for.
  EXPECT_EQ(panel.bottom() + 1, 768 - 8) << "and is cut to the room below it (the content scrolls)";
  const QRect bottomIcon(1340, 742, 24, 24);
  const QRect above = panelGeometry(QSize(340, 900), bottomIcon, screen);
  // The same cut mirrored: the panel ends at 742 - 6 = 736 and begins at 8, again 728 high.
  EXPECT_EQ(above.bottom() + 1, bottomIcon.top() - 6);
  EXPECT_EQ(above.top(), 8);
  const QPoint toast = toastPosition(QSize(300, 70), icon, screen);
  // The balloon keeps a gap of 8, not the panel's 6: 26 + 8 = 34, and above the bottom icon 742 -
  // 8 - 70 = 664.
  EXPECT_EQ(toast.y(), icon.bottom() + 1 + 8) << "the balloon sits under the icon";
  EXPECT_EQ(toastPosition(QSize(300, 70), bottomIcon, screen).y() + 70, bottomIcon.top() - 8);
}

TEST(Placement, ToastTable) {
  const QRect screen(0, 30, 1920, 1020);
  // Centred like the panel: 1510 - 300 / 2 = 1360, and 30 + 8 = 38.
  EXPECT_EQ(toastPosition(QSize(300, 70), QRect(1500, 5, 20, 20), screen), QPoint(1360, 38));
  EXPECT_EQ(toastPosition(QSize(300, 70), QRect(1900, 5, 20, 20), screen), QPoint(1612, 38)) << "8 from the right edge";
  // 0 + 10 - 150 = -140, kept as it is. The panel in the same situation would move to 8.
  EXPECT_EQ(toastPosition(QSize(300, 70), QRect(0, 5, 20, 20), screen), QPoint(-140, 38)) << "no clamp at the left edge";
  EXPECT_EQ(toastPosition(QSize(300, 70), std::nullopt, screen), QPoint(1608, 38)) << "no anchor: 12 from the right";
  // With neither an icon nor a screen there is nothing to measure from, so the origin is returned.
  EXPECT_EQ(toastPosition(QSize(300, 70), std::nullopt, std::nullopt), QPoint(0, 0));
  // The icon lies below the visible area, so the area's end counts: 1050 - 8 - 70 = 972. In the
  // next line the icon begins at 1045, inside the area, and its own top counts: 967.
  EXPECT_EQ(toastPosition(QSize(300, 70), QRect(1500, 1052, 20, 20), screen), QPoint(1360, 972)) << "above a bottom tray";
  EXPECT_EQ(toastPosition(QSize(300, 70), QRect(1500, 1045, 20, 20), screen), QPoint(1360, 967)) << "and clear of its icon";
}

TEST(PermissionSteps, StatesTable) {
  using Permissions::State;
  Permissions::Inputs fresh;
  fresh.install = Permissions::Install::bundleElsewhere;
  fresh.key = QStringLiteral("AAAA-BBBB-CCCC-DDDD");
  QList<Permissions::Step> steps = Permissions::steps(fresh);
  QStringList ids;
  for (const auto& step : steps) ids.append(step.id);
  // The assertions that follow address steps by position, so this order gives their indexes a
  // meaning: 2 is "bt", 3 is "ax", 7 is "pair".
  EXPECT_EQ(ids, (QStringList{QStringLiteral("apps"), QStringLiteral("net"), QStringLiteral("bt"), QStringLiteral("ax"),
                              QStringLiteral("notif"), QStringLiteral("login"), QStringLiteral("keyring"), QStringLiteral("pair"),
                              QStringLiteral("clip")}));
  EXPECT_EQ(steps[0].state, State::action);
  EXPECT_EQ(steps[0].button, QStringLiteral("Taşı"));
  EXPECT_EQ(steps[1].state, State::ok) << "Linux asks no permission for the local network";
  EXPECT_TRUE(steps[1].button.isEmpty());
  EXPECT_EQ(steps[2].state, State::action);
  EXPECT_EQ(steps[2].detail, QStringLiteral("Bluetooth kapalı")) << "no Bluetooth object yet";
  EXPECT_EQ(steps[3].state, State::ok);
  EXPECT_EQ(steps[3].detail, QStringLiteral("İsteğe bağlı. Paneldeki \"Fare ve klavyeyi paylaş\" ile açılır."));
  EXPECT_EQ(steps[4].state, State::ok) << "without system notifications the balloon carries notices";
  EXPECT_TRUE(steps[4].button.isEmpty()) << "no settings page can make a notification server appear";
  EXPECT_EQ(steps[5].state, State::action);
  EXPECT_EQ(steps[6].state, State::ok) << "the key is in the keyring";
  EXPECT_EQ(steps[7].detail, QStringLiteral("Bluetooth ile eşleştir ya da diğer cihaza şu anahtarı gir: AAAA-BBBB-CCCC-DDDD"));
  // Four of the five are asserted above: net, ax, notif and keyring. The fifth is the clipboard
  // line, whose inputs keep their defaults.
  EXPECT_EQ(Permissions::summary(steps).ok, 5);
  EXPECT_EQ(Permissions::summary(steps).total, 9);

  // The state in which all nine steps are done. Most cases below copy it and change the inputs of
  // one step, so a difference can be traced to that step.
  Permissions::Inputs done = fresh;
  done.install = Permissions::Install::applications;
  done.anyActivePeer = done.systemNotifications = done.loginEnabled = true;
  done.bluetoothState = BluetoothState::on;
  steps = Permissions::steps(done);
  EXPECT_EQ(Permissions::summary(steps).ok, 9);

  // The clipboard line says which backend follows it, or, with no button, that none can here.
  Permissions::Inputs unfollowed = done;
  unfollowed.clipboardFollows = false;
  unfollowed.clipboardRoute = QStringLiteral("Bu oturumda pano izlenemiyor: X ekranı yok (DISPLAY tanımlı değil).");
  // Relies on the clipboard line being the last step.
  const Permissions::Step clip = Permissions::steps(unfollowed).back();
  EXPECT_EQ(clip.state, State::action);
  EXPECT_EQ(clip.detail, unfollowed.clipboardRoute);
  EXPECT_TRUE(clip.button.isEmpty()) << "nothing offered that could make a clipboard appear";

  Permissions::Inputs sharing = done;
  // Sharing is on, but neither `trusted` nor `drivable` is set. Either one alone is enough to
  // settle the step, as the next two cases show; `drivenOnly` is copied before `trusted` is set.
  sharing.inputExists = sharing.shareInput = true;
  EXPECT_EQ(Permissions::steps(sharing)[3].state, State::action);
  EXPECT_EQ(Permissions::steps(sharing)[3].button, QStringLiteral("Düzelt"));
  EXPECT_EQ(Permissions::steps(sharing)[3].fix, Permissions::Fix::RecheckInput);
  Permissions::Inputs drivenOnly = sharing;
  drivenOnly.drivable = true;
  EXPECT_EQ(Permissions::steps(drivenOnly)[3].state, State::ok) << "being driven works without watching local input";
  EXPECT_TRUE(Permissions::steps(drivenOnly)[3].detail.contains(QStringLiteral("bu masaüstünde bu makine yalnızca yönetilebilir")));
  sharing.trusted = true;
  EXPECT_EQ(Permissions::steps(sharing)[3].state, State::ok);

  Permissions::Inputs bluetooth = done;
  bluetooth.bluetoothState = BluetoothState::unauthorized;
  EXPECT_EQ(Permissions::steps(bluetooth)[2].state, State::action);
  EXPECT_EQ(Permissions::steps(bluetooth)[2].fix, Permissions::Fix::BluetoothSettings);
  EXPECT_TRUE(Permissions::steps(bluetooth)[2].detail.contains(QStringLiteral("D-Bus politikası"))) << "what refuses is named";
  Permissions::Inputs noBluez = done;
  noBluez.bluetoothState = BluetoothState::unavailable;
  EXPECT_TRUE(Permissions::steps(noBluez)[2].button.isEmpty()) << "no settings page brings BlueZ: no button that does nothing";
  EXPECT_TRUE(Permissions::steps(noBluez)[2].detail.contains(QStringLiteral("systemctl enable --now bluetooth")));

  // Starts from `fresh`, because `done` already has an active peer and the step would be ok
  // without the Bluetooth one.
  Permissions::Inputs paired = fresh;
  paired.blePeersKnown = true;
  EXPECT_EQ(Permissions::steps(paired)[7].state, State::ok) << "a device known over Bluetooth counts";

  Permissions::Inputs taken = done;
  taken.serverError = QStringLiteral("Port 47820 açılamadı");
  EXPECT_EQ(Permissions::steps(taken)[1].state, State::waiting) << "a taken port is said where the network is";
}

// Where the pairing key is kept: a key that lives in memory only is a lasting step with the fix in
// full words and the choice of the private file; kept anywhere, the step is done.
TEST(PermissionSteps, KeyringStep) {
  using Storage = Permissions::KeyStorage;
  struct Case {
    Storage storage;
    bool replaced;
    Permissions::State state;
    Permissions::Fix fix;
    const char* detailStart;
  };
  // A pending keyring is a wait, not a task, so it offers no fix. The two memoryOnly rows differ
  // in `replaced`: state and fix stay the same, while the detail opens with the lost key instead
  // of the absent keyring.
  const Case cases[] = {
      {Storage::keyring, false, Permissions::State::ok, Permissions::Fix::None, "Anahtar, oturumun anahtarlığında"},
      {Storage::file, false, Permissions::State::ok, Permissions::Fix::None, "Anahtar, yalnızca senin okuyabildiğin bir dosyada"},
      {Storage::pending, false, Permissions::State::waiting, Permissions::Fix::None, "Anahtarlık yanıt bekliyor"},
      {Storage::memoryOnly, false, Permissions::State::action, Permissions::Fix::KeepKeyInFile, "Anahtarlık (Secret Service) yok"},
      {Storage::memoryOnly, true, Permissions::State::action, Permissions::Fix::KeepKeyInFile, "Önceki anahtar okunamadı"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detailStart);
    Permissions::Inputs in;
    in.keyStorage = c.storage;
    in.keyReplaced = c.replaced;
    in.keyFile = QStringLiteral("/home/u/.config/kovela-sync/pairing-key");
    const QList<Permissions::Step> steps = Permissions::steps(in);
    const auto step = std::find_if(steps.begin(), steps.end(), [](const auto& s) { return s.id == QStringLiteral("keyring"); });
    // ASSERT ends the test here, so a missing step is not dereferenced below.
    ASSERT_NE(step, steps.end());
    EXPECT_EQ(step->state, c.state);
    EXPECT_EQ(step->fix, c.fix);
    EXPECT_TRUE(step->detail.startsWith(QString::fromUtf8(c.detailStart))) << step->detail.toStdString();
    if (c.storage == Storage::memoryOnly) {
      EXPECT_EQ(step->button, QStringLiteral("Dosyada sakla"));
      // The whole fix, in words: what to install, to unlock, to restart, and the file's place.
      for (const char* words : {"gnome-keyring", "KWallet", "kilidini aç", "yeniden başlat", "Dosyada sakla",
                                "/home/u/.config/kovela-sync/pairing-key"}) {
        EXPECT_TRUE(step->detail.contains(QString::fromUtf8(words))) << words;
      }
    }
  }
}

TEST(PeerEntry, AddressesThatCannotBeUsedAreRefused) {
  // A port must lie within 1 to 65535, so 0 and 70000 are refused. An entry made of digits and
  // dots must be a complete IPv4 address and does not pass as a host name: "10.77.0" has three
  // parts, "10.77.0.1.5" five, and 999 is above 255.
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.20", true},      {"10.77.0.1:50000", true},  {"laptop-b", true},
      {"laptop-b.local", true},    {"10.77.0.999", false},     {"10.77.0", false},
      {"10.77.0.1.5", false},      {"10.77.0.1:0", false},     {"10.77.0.1:70000", false},
      {"10.77.0.1:abc", false},    {"laptop b", false},        {"-laptop", false},
      {"a:b:c", false},            {"0010.1.1.1", false},
  };
  for (const auto& [entry, usable] : cases) {
    // The function returns the problem, so an empty result means a usable entry; hence the
    // negation.
    EXPECT_EQ(!peerEntryProblem(QString::fromUtf8(entry)).has_value(), usable) << entry;
  }
}

TEST(Placement, LongBalloonTextsEndInAnEllipsisAndFitTheirLines) {
  // A stand-in measure: 30 characters a line, 10 pixels a line.
  const auto height = [](const QString& text) { return int((text.size() + 29) / 30) * 10; };
  EXPECT_EQ(fitToLines(QStringLiteral("kısa metin"), 80, height), QStringLiteral("kısa metin"));
  QString longText;
  // Ten words of 8 characters and thirty of 9, blanks included, make 350 characters. That is 12
  // lines, or 120 pixels, so the text has to be cut.
  for (int i = 0; i < 40; ++i) longText += QStringLiteral("kelime%1 ").arg(i);
  const QString cut = fitToLines(longText, 80, height);
  EXPECT_TRUE(cut.endsWith(u'…'));
  EXPECT_LE(height(cut), 80);
  // Guards against a cut that fits but throws away far too much; at most 240 characters could fit.
  EXPECT_GE(cut.size(), 200) << "it uses the room it has";
  EXPECT_TRUE(longText.startsWith(cut.chopped(1))) << "the start of the text, cut at a space";
  // The ellipsis takes the last position of `cut`, so this index is the first character dropped
  // from the original. A blank there proves that no word was split.
  EXPECT_TRUE(longText.at(cut.size() - 1) == u' ') << cut.toStdString();
}

TEST(PermissionSteps, OnlyABundleFolderIsOfferedTheMove) {
  using Install = Permissions::Install;
  struct Case {
    Install install;
    Permissions::State state;
    const char* title;
    bool move;
  };
  const Case cases[] = {
      {Install::applications, Permissions::State::ok, "Uygulamalar klasöründe", false},
      {Install::bundleElsewhere, Permissions::State::action, "Uygulamalar klasöründe", true},
      {Install::package, Permissions::State::ok, "Kurulum yeri", false},
      {Install::other, Permissions::State::ok, "Kurulum yeri", false},
  };
  for (const Case& c : cases) {
    Permissions::Inputs in;
    in.install = c.install;
    // Relies on the install step being the first one.
    const Permissions::Step apps = Permissions::steps(in).front();
    SCOPED_TRACE(static_cast<int>(c.install));
    EXPECT_EQ(apps.state, c.state);
    EXPECT_EQ(apps.title, QString::fromUtf8(c.title));
    // Compared as truth values, so the rows without a move also prove that neither its fix nor its
    // button appears.
    EXPECT_EQ(apps.fix == Permissions::Fix::MoveToApplications, c.move);
    EXPECT_EQ(apps.button == QStringLiteral("Taşı"), c.move);
  }
}

}  // namespace
}  // namespace kovela
