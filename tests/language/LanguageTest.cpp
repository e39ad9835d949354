/*
 * Checks which interface language the environment selects and which Turkish or English text is
 * then shown. The Turkish strings are the source text and appear when no translator is installed;
 * the English ones come from a loaded .qm file. The text tests therefore compare Turkish first,
 * install the translator, compare English on the same cases and remove it again. An installed
 * translator acts on the whole application, so that order matters within a test and the removal
 * matters to tests that run later.
 */
#include "language/Language.h"

#include "app/MenuModel.h"
#include "app/NoticeTexts.h"
#include "app/PanelLists.h"
#include "app/Permissions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTranslator>

#include <functional>
#include <initializer_list>
#include <utility>

namespace kovela::language {
namespace {

// Starts from an empty environment, so the variables of the machine running the tests have no
// effect.
QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> variables) {
  QProcessEnvironment env;
  for (const auto& [name, value] : variables) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
  return env;
}

// LC_ALL beats LC_MESSAGES, which beats LANG, and LANGUAGE beats LANG even when that is "C".
// LANGUAGE is a colon-separated list read from the left: in "de:fr:tr:en" the first two are
// skipped as not offered, and tr wins before en is reached. When nothing names Turkish, the result
// is English.
TEST(Language, ChosenAsGettextReadsTheEnvironment) {
  const struct {
    QProcessEnvironment env;
    Language expected;
  } cases[] = {
      {environment({}), Language::english},
      {environment({{"LANG", "C"}}), Language::english},
      {environment({{"LANG", "POSIX"}}), Language::english},
      {environment({{"LANG", "tr_TR.UTF-8"}}), Language::turkish},
      {environment({{"LANG", "tr_TR"}}), Language::turkish},
      {environment({{"LANG", "tr"}}), Language::turkish},
      {environment({{"LANG", "de_DE.UTF-8"}}), Language::english},
      {environment({{"LANG", "trk_XX"}}), Language::english},  // not Turkish: only "tr" and "tr_..." are
      {environment({{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "tr_TR.UTF-8"}}), Language::turkish},
      {environment({{"LC_MESSAGES", "tr_TR.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}), Language::english},
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LANGUAGE", "en"}}), Language::english},
      {environment({{"LANG", "C"}, {"LANGUAGE", "tr"}}), Language::turkish},
      {environment({{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:fr:tr:en"}}), Language::turkish},
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LANGUAGE", "de:fr"}}), Language::turkish},  // none of ours: LANG decides
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LANGUAGE", ""}}), Language::turkish},
      {environment({{"LANG", "tr_TR.UTF-8"}, {"LC_ALL", ""}}), Language::turkish},  // empty is unset
  };
  for (const auto& c : cases) {
    // The cases have no names, so a failure prints the variables themselves.
    EXPECT_EQ(fromEnvironment(c.env), c.expected) << c.env.toStringList().join(QStringLiteral(" ")).toStdString();
  }
}

// The history keeps the Turkish labels images and groups of files were stored under; the panel,
// the menu and the command line show them in the interface's language (here with the real .qm).
TEST(Language, StoredHistoryLabelsAreShownInTheInterfacesLanguage) {
  // The kind and the number of files decide whether a label may be translated: "3 dosya" with 3
  // files is a count, while "2 dosya" with 1 file is a name. The word must match whole, so "2
  // dosyalar.zip" stays even with 2 files. Only the words change; the size keeps its decimal
  // comma, as in "1,2 MB".
  const struct {
    ClipKind kind;
    QString label;
    qsizetype files;
    QString turkish, english;
  } cases[] = {
      {ClipKind::image, QStringLiteral("Görsel · 12 KB"), 0, QStringLiteral("Görsel · 12 KB"), QStringLiteral("Image · 12 KB")},
      {ClipKind::files, QStringLiteral("3 dosya · 1,2 MB"), 3, QStringLiteral("3 dosya · 1,2 MB"), QStringLiteral("3 files · 1,2 MB")},
      {ClipKind::files, QStringLiteral("12 dosya"), 12, QStringLiteral("12 dosya"), QStringLiteral("12 files")},
      // A single file keeps its own name, even one that reads like a count; so does a text.
      {ClipKind::files, QStringLiteral("2 dosya · 5 KB"), 1, QStringLiteral("2 dosya · 5 KB"), QStringLiteral("2 dosya · 5 KB")},
      {ClipKind::files, QStringLiteral("2 dosyalar.zip · 5 KB"), 2, QStringLiteral("2 dosyalar.zip · 5 KB"), QStringLiteral("2 dosyalar.zip · 5 KB")},
      {ClipKind::text, QStringLiteral("Görsel · 12 KB"), 0, QStringLiteral("Görsel · 12 KB"), QStringLiteral("Görsel · 12 KB")},
  };
  // Has to run before the translator is installed; until then each label comes back as it was
  // stored.
  for (const auto& c : cases) EXPECT_EQ(historyLabel(c.kind, c.label, c.files), c.turkish) << c.label.toStdString();
  QTranslator english;
  // A failed load ends the test here, before anything is installed, instead of showing up as a row
  // of wrong labels.
  ASSERT_TRUE(english.load(QStringLiteral("kovela_en"), QStringLiteral(KOVELA_TEST_QM_DIR)));
  QCoreApplication::installTranslator(&english);
  for (const auto& c : cases) EXPECT_EQ(historyLabel(c.kind, c.label, c.files), c.english) << c.label.toStdString();
  // A failed EXPECT does not return, so once the translator is installed this line is still
  // reached and later tests see Turkish again.
  QCoreApplication::removeTranslator(&english);
}


// Returns the detail of the first step with this id. An unknown id gives an empty string, which
// then fails the comparison with the expected sentence.
QString stepDetail(const Permissions::Inputs& in, const QString& id) {
  for (const Permissions::Step& step : Permissions::steps(in)) {
    if (step.id == id) return step.detail;
  }
  return {};
}

// Sentences built around a name: Turkish exactly as it always read, English in English word order
// with the name where English puts it (here with the real .qm). A name holding "%1" stays as it is.
TEST(Language, SentencesAroundANameReadInEachLanguagesOrder) {
  // Builds a clip and returns its notice. The same file URL goes with every kind, so only the
  // kind, the sender's name and the text vary between cases.
  const auto notice = [](ClipKind kind, const QString& from, const QString& text) {
    return *receivedNotice(ClipItem{kind, text, from, 0, std::nullopt, {QUrl::fromLocalFile(QStringLiteral("/tmp/a"))}}, true, true, true);
  };
  Permissions::Inputs busyPort;
  // An error text makes the "net" step report the failure. The text is inserted as it is, so it
  // reads the same inside the Turkish and the English sentence.
  busyPort.serverError = QStringLiteral("Address in use");
  Permissions::Inputs fileKey;
  // With the key kept in a file, the "keyring" step names that file's path at the end of its
  // sentence.
  fileKey.keyStorage = Permissions::KeyStorage::file;
  fileKey.keyFile = QStringLiteral("/home/d/.config/kovela-sync/key");
  // The names with "%1" catch text that is filled in twice: if a peer's name went in first and its
  // version by a later arg(), the version would replace the "%1" inside the name.
  const struct {
    const char* what;
    // A function rather than a finished string, because each case is evaluated twice, before and
    // after the translator is installed. A stored string would stay Turkish.
    std::function<QString()> shown;
    QString turkish, english;
  } cases[] = {
      {"text notice", [&] { return notice(ClipKind::text, QStringLiteral("Deniz'in PC"), QStringLiteral("x")).title; },
       QStringLiteral("Deniz'in PC cihazından kopyalandı"), QStringLiteral("Copied from Deniz'in PC")},
      {"image notice", [&] { return notice(ClipKind::image, QStringLiteral("Ofis %1"), QString()).title; },
       QStringLiteral("Ofis %1 cihazından görsel geldi"), QStringLiteral("Image received from Ofis %1")},
      {"files notice", [&] { return notice(ClipKind::files, QStringLiteral("Ofis"), QStringLiteral("rapor.pdf")).body; },
       QStringLiteral("rapor.pdf\nİndirilenler › Kovela Sync klasörüne kaydedildi. Tıkla, klasörü aç."),
       QStringLiteral("rapor.pdf\nSaved to Downloads › Kovela Sync. Click to open the folder.")},
      {"menu peers", [] { return peersLine({Peer{QStringLiteral("10.0.0.2"), 47820, QStringLiteral("Ofis %1"), 0, QStringLiteral("2.1")}}); },
       QStringLiteral("Bağlı: Ofis %1 · 2.1"), QStringLiteral("Connected: Ofis %1 · 2.1")},
      {"port checklist", [&] { return stepDetail(busyPort, QStringLiteral("net")); },
       QStringLiteral("Bağlantı noktası açılamadı: Address in use. 10 saniyede bir yeniden deneniyor."),
       QStringLiteral("Could not open the port: Address in use. Retrying every 10 seconds.")},
      {"key checklist", [&] { return stepDetail(fileKey, QStringLiteral("keyring")); },
       QStringLiteral("Anahtar, yalnızca senin okuyabildiğin bir dosyada saklanıyor: /home/d/.config/kovela-sync/key"),
       QStringLiteral("The key is stored in a file only you can read: /home/d/.config/kovela-sync/key")},
  };
  // Compared as std::string, which GoogleTest prints as readable text when a case fails.
  for (const auto& c : cases) EXPECT_EQ(c.shown().toStdString(), c.turkish.toStdString()) << c.what;
  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral("kovela_en"), QStringLiteral(KOVELA_TEST_QM_DIR)));
  QCoreApplication::installTranslator(&english);
  // Calls the same functions again, and the translator alone makes the difference. A sentence put
  // together once and cached would fail here.
  for (const auto& c : cases) EXPECT_EQ(c.shown().toStdString(), c.english.toStdString()) << c.what;
  // A count picks the English plural form.
  EXPECT_EQ(QCoreApplication::translate("CommandLine", "%n sn önce", nullptr, 1), QStringLiteral("1 second ago"));
  // Qt finds the entry by context and Turkish source text, so both must match the .qm exactly;
  // otherwise it returns the source with the number filled in. Here 5 takes the plural "hours",
  // where 1 above took the singular "second".
  EXPECT_EQ(QCoreApplication::translate("CommandLine", "%n sa önce", nullptr, 5), QStringLiteral("5 hours ago"));
  QCoreApplication::removeTranslator(&english);
}

}  // namespace
}  // namespace kovela::language
