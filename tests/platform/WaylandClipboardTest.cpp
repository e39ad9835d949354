// The Wayland clipboard against a small compositor fixture that offers only
// ext_data_control_manager_v1 (Debian 12's compositors offer the older wlr protocol, which the
// end-to-end test on sway covers): the ext binding reads and serves every kind of content, keeps
// the change counter's rules, and leaves a copier that never writes at the deadline.
#include "platform/linux/WaylandClipboard.h"

#include "fakes/RealServices.h"
#include "platform/CompositorLoop.h"

#include "ext-data-control-v1-server.h"

#include <wayland-server.h>

#include <QTemporaryDir>

#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kovela {
namespace {

using namespace kovela::testing;

// A compositor with one seat and the ext data-control global, keeping one selection the way a
// compositor does: set_selection introduces an offer to every data device; a receive on an offer
// is passed to the source as send. The fixture itself can also own a selection whose types are
// offered and never written. Runs its event loop on a thread of its own.
class ExtCompositor {
 public:
  explicit ExtCompositor(const QString& runtimeDir) : loop_(runtimeDir) {
    wl_global_create(loop_.display(), &wl_seat_interface, 1, this, &bindSeat);
    wl_global_create(loop_.display(), &ext_data_control_manager_v1_interface, 1, this, &bindManager);
    loop_.run();
  }
  ~ExtCompositor() {
    loop_.stop();
    for (int fd : held_) ::close(fd);
  }
  QString socket() const { return loop_.socket(); }
  // Receive requests on the fixture's own selection so far: a client has started reading it.
  int silentReceives() const { return silentReceives_; }

  // The fixture copies `text` as a copier that goes once its copy was read (wl-copy --paste-once):
  // the first receive is written and closed, and the clipboard is emptied in the same turn.
  void copyOnceAndGo(const std::string& text) {
    post([this, text] {
      onceText_ = text;
      silentTypes_ = {"text/plain;charset=utf-8"};
      select(nullptr, true);
      once_ = true;
    });
  }

  // The fixture takes the selection with `types`, none of which is ever written.
  void ownSilently(const std::vector<std::string>& types) {
    post([this, types] {
      silentTypes_ = types;
      select(nullptr, true);
    });
  }

 private:
  struct Source {
    ExtCompositor* compositor;
    std::vector<std::string> types;
  };

  void post(std::function<void()> job) { loop_.post(std::move(job)); }

  static void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    static const struct wl_seat_interface kSeat{nullptr, nullptr, nullptr, nullptr};
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, &kSeat, nullptr, nullptr);
  }

  static void bindManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
    static const struct ext_data_control_manager_v1_interface kManager{&createSource, &getDevice, &destroyResource};
    wl_resource* manager = wl_resource_create(client, &ext_data_control_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kManager, data, nullptr);
  }
  static void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

  static void createSource(wl_client* client, wl_resource* manager, uint32_t id) {
    static const struct ext_data_control_source_v1_interface kSource{&sourceOffer, &destroyResource};
    auto* self = static_cast<ExtCompositor*>(wl_resource_get_user_data(manager));
    wl_resource* source = wl_resource_create(client, &ext_data_control_source_v1_interface, 1, id);
    wl_resource_set_implementation(source, &kSource, new Source{self, {}}, &sourceGone);
  }
  static void sourceOffer(wl_client*, wl_resource* source, const char* type) {
    static_cast<Source*>(wl_resource_get_user_data(source))->types.emplace_back(type);
  }
  static void sourceGone(wl_resource* source) {
    auto* data = static_cast<Source*>(wl_resource_get_user_data(source));
    ExtCompositor* self = data->compositor;
    delete data;
    if (self->selection_ == source) self->select(nullptr, false);
  }

  static void getDevice(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
    static const struct ext_data_control_device_v1_interface kDevice{&setSelection, &destroyResource, &setPrimary};
    auto* self = static_cast<ExtCompositor*>(wl_resource_get_user_data(manager));
    wl_resource* device = wl_resource_create(client, &ext_data_control_device_v1_interface, 1, id);
    wl_resource_set_implementation(device, &kDevice, self, &deviceGone);
    self->devices_.push_back(device);
    self->introduce(device);
  }
  static void deviceGone(wl_resource* device) {
    auto* self = static_cast<ExtCompositor*>(wl_resource_get_user_data(device));
    std::erase(self->devices_, device);
  }
  static void setSelection(wl_client*, wl_resource* device, wl_resource* source) {
    static_cast<ExtCompositor*>(wl_resource_get_user_data(device))->select(source, false);
  }
  static void setPrimary(wl_client*, wl_resource*, wl_resource*) {}

  void select(wl_resource* source, bool silent) {
    wl_resource* previous = selection_;
    selection_ = source;
    silent_ = silent;
    if (previous && previous != source) ext_data_control_source_v1_send_cancelled(previous);
    for (wl_resource* device : devices_) introduce(device);
  }

  // Sends the current selection to one data device: a new offer with its types, then selection.
  void introduce(wl_resource* device) {
    if (!selection_ && !silent_) {
      ext_data_control_device_v1_send_selection(device, nullptr);
      return;
    }
    static const struct ext_data_control_offer_v1_interface kOffer{&receive, &destroyResource};
    wl_resource* offer = wl_resource_create(wl_resource_get_client(device), &ext_data_control_offer_v1_interface, 1, 0);
    wl_resource_set_implementation(offer, &kOffer, this, nullptr);
    ext_data_control_device_v1_send_data_offer(device, offer);
    const std::vector<std::string>& types =
        silent_ ? silentTypes_ : static_cast<Source*>(wl_resource_get_user_data(selection_))->types;
    for (const std::string& type : types) ext_data_control_offer_v1_send_offer(offer, type.c_str());
    ext_data_control_device_v1_send_selection(device, offer);
  }
  static void receive(wl_client*, wl_resource* offer, const char* type, int32_t fd) {
    auto* self = static_cast<ExtCompositor*>(wl_resource_get_user_data(offer));
    if (self->once_) {
      self->once_ = false;
      [[maybe_unused]] const ssize_t put = ::write(fd, self->onceText_.data(), self->onceText_.size());
      ::close(fd);
      self->select(nullptr, false);  // the copier is gone: the clipboard is empty
      return;
    }
    if (self->silent_) {
      self->held_.push_back(fd);  // never written, never closed until the end
      ++self->silentReceives_;
      return;
    }
    if (self->selection_) ext_data_control_source_v1_send_send(self->selection_, type, fd);
    ::close(fd);
  }

  // The event loop's thread only.
  std::vector<wl_resource*> devices_;
  wl_resource* selection_ = nullptr;
  bool silent_ = false;
  std::vector<std::string> silentTypes_;
  bool once_ = false;
  std::string onceText_;
  std::vector<int> held_;
  std::atomic<int> silentReceives_{0};
  // Last: its clients go before the state their resources point at.
  CompositorLoop loop_;
};

struct Fixture {
  QTemporaryDir runtime;
  std::unique_ptr<ExtCompositor> compositor;
  Fixture() {
    compositor = std::make_unique<ExtCompositor>(runtime.path());
    qputenv("WAYLAND_DISPLAY", compositor->socket().toUtf8());
  }
};

std::unique_ptr<WaylandClipboard> openOn(int deadlineMs = 5000, qint64 textCap = 1'048'576) {
  WaylandClipboard::Options options;
  options.limits.deadlineMs = deadlineMs;
  options.limits.text = textCap;
  QString why;
  std::unique_ptr<WaylandClipboard> clipboard = WaylandClipboard::open(options, &why);
  EXPECT_TRUE(clipboard) << why.toStdString();
  return clipboard;
}

TEST(WaylandClipboard, ExtBindingCarriesEveryKindAndCountsOnlyOutsideChanges) {
  Fixture fixture;
  std::unique_ptr<WaylandClipboard> ours = openOn();
  std::unique_ptr<WaylandClipboard> other = openOn(5000, 1000);
  ASSERT_TRUE(ours && other);
  EXPECT_STREQ(ours->protocol(), "ext_data_control_manager_v1");
  int outsideChanges = 0;
  ours->onChanged = [&outsideChanges] { ++outsideChanges; };

  const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3 * 1024 * 1024, 'p');  // beyond one pipe's buffer
  const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/bir.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/iki rapor.pdf"))};
  struct Case {
    const char* name;
    std::function<void(WaylandClipboard&)> write;
    std::function<void(const ClipboardSnapshot&)> check;
  };
  const std::vector<Case> cases{
      {"text", [](WaylandClipboard& c) { c.writeText(QStringLiteral("merhaba ğüş"), Clipboard::TextHint::None); },
       [](const ClipboardSnapshot& s) {
         EXPECT_EQ(s.text, QStringLiteral("merhaba ğüş"));
         EXPECT_FALSE(s.passwordHint);
         for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"}) {
           EXPECT_TRUE(s.types.contains(QString::fromLatin1(type))) << type;
         }
         EXPECT_FALSE(std::any_of(s.types.cbegin(), s.types.cend(), [](const QString& t) { return t.contains(QStringLiteral("kovela")); }));
       }},
      {"secret", [](WaylandClipboard& c) { c.writeText(QStringLiteral("parola"), Clipboard::TextHint::Secret); },
       [](const ClipboardSnapshot& s) {
         EXPECT_EQ(s.text, QStringLiteral("parola"));
         EXPECT_EQ(s.passwordHint, QByteArray("secret"));
       }},
      {"image", [&png](WaylandClipboard& c) { c.writeImage(png); },
       [&png](const ClipboardSnapshot& s) {
         EXPECT_EQ(s.imageType, QStringLiteral("image/png"));
         EXPECT_TRUE(s.image == png);
       }},
      {"files", [&files](WaylandClipboard& c) { c.writeFiles(files); },
       [&files](const ClipboardSnapshot& s) { EXPECT_EQ(s.files, files); }},
      {"too large a text", [](WaylandClipboard& c) { c.writeText(QString(2000, u'x'), Clipboard::TextHint::None); },
       [](const ClipboardSnapshot& s) {
         EXPECT_FALSE(s.text);
         EXPECT_TRUE(s.omitted.contains({QStringLiteral("text/plain;charset=utf-8"), ClipboardOmission::tooLarge}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = ours->changeCount();
    const std::int64_t otherBefore = other->changeCount();
    c.write(*ours);
    EXPECT_EQ(ours->changeCount(), before + 1);  // counted before the write returns
    ASSERT_TRUE(waitUntil([&] { return other->changeCount() == otherBefore + 1; }));
    c.check(other->snapshot());
  }
  settle(200);
  EXPECT_EQ(outsideChanges, 0);  // our own writes came back and were recognised

  // The other program's copy is an outside change for us, counted once with its snapshot.
  const std::int64_t before = ours->changeCount();
  other->writeText(QStringLiteral("dışarıdan"), Clipboard::TextHint::None);
  ASSERT_TRUE(waitUntil([&] { return outsideChanges == 1; }));
  EXPECT_EQ(ours->changeCount(), before + 1);
  EXPECT_EQ(ours->snapshot().text, QStringLiteral("dışarıdan"));
}

TEST(WaylandClipboard, LeavesACopierThatNeverWritesAtTheDeadlineAndStillWrites) {
  Fixture fixture;
  std::unique_ptr<WaylandClipboard> ours = openOn(400);
  ASSERT_TRUE(ours);
  fixture.compositor->ownSilently({"text/plain;charset=utf-8", "image/png"});
  ASSERT_TRUE(waitUntil([&] { return ours->changeCount() == 1; }));
  const ClipboardSnapshot snapshot = ours->snapshot();
  EXPECT_FALSE(snapshot.text);
  EXPECT_TRUE(snapshot.omitted.contains({QStringLiteral("text/plain;charset=utf-8"), ClipboardOmission::timedOut}));
  EXPECT_TRUE(snapshot.omitted.contains({QStringLiteral("image/png"), ClipboardOmission::timedOut}));

  // A write during such a read replaces it: the stale read is never counted.
  std::unique_ptr<WaylandClipboard> other = openOn();
  ASSERT_TRUE(other);
  const int receives = fixture.compositor->silentReceives();
  fixture.compositor->ownSilently({"text/plain;charset=utf-8"});
  ASSERT_TRUE(waitUntil([&] { return fixture.compositor->silentReceives() == receives + 2; }));  // both are reading
  ours->writeText(QStringLiteral("bizden"), Clipboard::TextHint::None);
  const std::int64_t afterWrite = ours->changeCount();
  ASSERT_TRUE(waitUntil([&] { return other->snapshot().text == QStringLiteral("bizden"); }));
  settle(600);  // past the deadline of the replaced read
  EXPECT_EQ(ours->changeCount(), afterWrite);
}

TEST(WaylandClipboard, ACopierThatGoesOnceItsCopyWasReadIsStillRead) {
  // Its text and the emptied clipboard reach the reader in the same turn: the text first.
  Fixture fixture;
  std::unique_ptr<WaylandClipboard> ours = openOn();
  ASSERT_TRUE(ours);
  QList<std::optional<QString>> seen;
  ours->onChanged = [&] { seen.append(ours->snapshot().text); };
  fixture.compositor->copyOnceAndGo("bir kez");
  ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0], QStringLiteral("bir kez"));
  EXPECT_FALSE(seen[1]) << "then the clipboard the copier left empty";
  settle(200);
  EXPECT_EQ(seen.size(), 2);
}

TEST(WaylandClipboard, SaysWhyWhenNoCompositorAnswers) {
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  qputenv("WAYLAND_DISPLAY", "wayland-none");
  QString why;
  EXPECT_FALSE(WaylandClipboard::open({}, &why));
  EXPECT_TRUE(why.contains(QStringLiteral("wayland-none"))) << why.toStdString();
}

}  // namespace
}  // namespace kovela
