/*
 * Drives Bluetooth LE through the BlueZ daemon over D-Bus, in both roles at once: as a peripheral
 * it exports one GATT service and an advertisement, as a central it scans, connects, reads and
 * writes. BluezRadio forwards its calls to Link, which exists from start() on and owns the bus
 * connection. Link keeps a picture of BlueZ's object tree (adapter, devices, remote GATT objects),
 * filled by GetManagedObjects and kept current by signals. Requests go out as asynchronous calls
 * whose replies run the caller's callback; calls from BlueZ enter through the exported virtual
 * object and are passed to the delegate. The service has to be added before advertising starts,
 * and services discovered before characteristics are looked up, read or written.
 */
#include "platform/linux/BluezRadio.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <algorithm>

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;
// Has to stand at global scope, before the first QVariant::fromValue of these types. The aliases
// also keep the comma inside QMap<...> from splitting the macro's argument.
Q_DECLARE_METATYPE(InterfaceMap)
Q_DECLARE_METATYPE(ManagedObjects)

namespace kovela {
namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kGattService = QStringLiteral("org.bluez.GattService1");
const QString kGattChar = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kGattManager = QStringLiteral("org.bluez.GattManager1");
const QString kAdvManager = QStringLiteral("org.bluez.LEAdvertisingManager1");
const QString kAdvertisement = QStringLiteral("org.bluez.LEAdvertisement1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// Our exported objects: the GATT application (its root holds the ObjectManager) and the advertisement.
const QString kExportRoot = QStringLiteral("/io/kovela/sync");
// These paths lie below kExportRoot, so the one virtual object registered there with SubPath
// receives the calls for all of them. The service path lies below the application path, whose
// ObjectManager lists it.
const QString kAppPath = QStringLiteral("/io/kovela/sync/ble");
const QString kServicePath = QStringLiteral("/io/kovela/sync/ble/service0");
const QString kAdvPath = QStringLiteral("/io/kovela/sync/advertisement0");

// The smallest ATT MTU on LE, assumed until BlueZ reports a larger one. Less the 3 header bytes of
// a write (opcode and handle) it leaves 20 bytes of value.
constexpr int kDefaultMtu = 23;
constexpr int kMaxLongWrite = 512;        // the longest attribute value ATT allows
// Bounds what other machines can make us hold: at most this many unfinished long writes, each of
// them forgotten once its latest piece is 30 seconds old and another write comes in.
constexpr int kMaxPendingLongWrites = 16;
constexpr qint64 kLongWriteExpiryMs = 30'000;
// Two machines share one LE link, whichever of them connected: closing it while the other side
// still reads or writes through it would cut that side's work. A link is closed once the other
// side has been quiet this long.
constexpr qint64 kSharedLinkQuietMs = 3'000;
// At this many addresses lastServed_ is emptied before a new one goes in, so it cannot grow
// without end.
constexpr int kMaxTrackedCentrals = 256;

// Lower case with hyphens and no braces. offersScannedService() compares this text with the UUIDs
// of a device, which is why those are lowered when they are stored.
QString uuidString(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces); }

// The text of an error reply can be empty, the name cannot; falling back to the name keeps a
// failure from being reported with an empty reason.
QString errorText(const QDBusMessage& reply) {
  return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

// "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF" -> "AA:BB:CC:DD:EE:FF".
QString addressOfPath(const QString& path) {
  // Works for objects below a device too: in
  // "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF/service0010/char0011" the 5 skips "/dev_" and section()
  // stops at the next slash, giving the same address as the device's own path. A path without
  // "/dev_", such as the adapter's, gives an empty string, which device() does not find.
  const qsizetype at = path.lastIndexOf(QStringLiteral("/dev_"));
  if (at < 0) return {};
  return path.mid(at + 5).section(u'/', 0, 0).replace(u'_', u':').toUpper();
}

}  // namespace

// Holds all state of one bus connection. It is the context object of every timer and pending call,
// so destroying it also cancels their callbacks; they may capture this for that reason.
class BluezRadio::Link final : public QObject {
  Q_OBJECT

 public:
  Link(const QString& busAddress, Delegate* delegate);
  ~Link() override;

  // The D-Bus side of the exported objects.
  bool handleExported(const QDBusMessage& message, const QDBusConnection& connection);
  QString introspect(const QString& path) const;

  // Peripheral.
  void removeAllServices();
  void addService(const GattServiceSpec& service);
  void startAdvertising(const AdvertisementData& data);

  // Central.
  void scan(const QList<QUuid>& services);
  void connectTo(const QString& peripheral, std::function<void(RadioError)> done);
  void cancelConnection(const QString& peripheral);
  void discoverServices(const QString& peripheral, const QList<QUuid>& services, std::function<void(QList<QUuid>, RadioError)> done);
  void discoverCharacteristics(const QString& peripheral, const QUuid& service, const QList<QUuid>& wanted,
                               std::function<void(QList<QUuid>, RadioError)> done);
  void read(const QString& peripheral, const QUuid& characteristic, std::function<void(QByteArray, RadioError)> done);
  void write(const QString& peripheral, const QUuid& characteristic, const QByteArray& value, std::function<void(RadioError)> done);
  int maximumWriteLength(const QString& peripheral) const;

 public Q_SLOTS:
  // Signals of org.bluez: PropertiesChanged, InterfacesAdded, InterfacesRemoved.
  void onSignal(const QDBusMessage& message);

 private:
  // What is known of one remote device. Entries live in a QHash, so a pointer or reference to one
  // holds only until the hash changes; callbacks therefore capture the address and look the device
  // up again.
  struct Device {
    QString path;
    QStringList uuids;  // lower case
    bool connected = false;
    bool resolved = false;
    bool disconnecting = false;  // our Disconnect is under way
    bool requested = false;      // the next end of the link is one we asked for
    bool closeWhenQuiet = false; // we are done with the link; it closes once the other side is quiet
    // connectTo() calls that came while our Disconnect was under way; they run when its reply is
    // in.
    QList<std::function<void()>> afterDisconnect;
    // Service lookups waiting for ServicesResolved to turn true. They are dropped, not run, when
    // the link ends first.
    QList<std::function<void()>> whenResolved;
    // Keyed by path, since a device may offer several instances of a service with the same UUID.
    QHash<QString, QUuid> services;          // path -> UUID
    QHash<QString, std::pair<QUuid, QString>> characteristics;  // path -> (UUID, service path)
    int mtu = kDefaultMtu;
  };
  // The pieces of one long write received so far, in order and without gaps; `at` is when the
  // latest of them came.
  struct LongWrite {
    QList<WriteRequest> batch;
    qint64 at = 0;
  };

  void refresh();
  // `announced` is true for InterfacesAdded signals and false when the whole tree is read, so that
  // devices BlueZ merely remembers are not reported as discovered.
  void absorb(const QString& path, const InterfaceMap& interfaces, bool announced);
  void setState(RadioState state);
  void bluezGone();
  void call(const QString& path, const QString& interface, const QString& member, const QVariantList& arguments,
            std::function<void(const QDBusMessage&)> done, int timeoutMs = -1);
  // Runs the task from the event loop. Failures known at once go this way, so that a caller's
  // callback does not run before the call that was given it has returned.
  void later(std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); }
  Device* device(const QString& address);
  QString characteristicPath(const Device& d, const QUuid& uuid) const;
  void startDiscovery();
  void registerApplication();
  void registerAdvertisement();
  bool offersScannedService(const Device& d) const;

  QVariantMap properties(const QString& path, const QString& interface) const;
  ManagedObjects applicationObjects() const;
  void answerRead(const QDBusMessage& message, const QDBusConnection& connection, const QUuid& characteristic);
  void answerWrite(const QDBusMessage& message, const QDBusConnection& connection, const QUuid& characteristic);

  class Exported;

  // Not owned; it has to outlive the link.
  Delegate* delegate_;
  // Declared before bus_, because members are initialised in the order of declaration and bus_ is
  // opened under this name.
  QString connectionName_;
  QDBusConnection bus_;
  // Empty when the bus could not be reached. The destructor unregisters it from the bus before
  // this member is destroyed.
  std::unique_ptr<Exported> exported_;
  QDBusServiceWatcher* watcher_ = nullptr;
  RadioState state_ = RadioState::unknown;
  // Lets the first state through setState() whatever it is, since state_ holds an initial value
  // that nobody was told.
  bool stateKnown_ = false;
  // Empty while there is no adapter. Methods that need one check this first, and absorb() ignores
  // everything until it is set.
  QString adapterPath_;
  // The single service we export: addService() replaces an earlier one. The answers to BlueZ are
  // built from it on demand, so a change here shows in the next answer.
  std::optional<GattServiceSpec> service_;
  std::optional<AdvertisementData> advertisement_;
  // The services of the latest scan(); while it is empty no device counts as discovered.
  QList<QUuid> scanFor_;
  QHash<QString, Device> devices_;        // by address
  // Kept in step with devices_: entries of both are added and removed together. It tells device
  // paths from those of the GATT objects below them.
  QHash<QString, QString> addressOfPath_;  // device path -> address
  QHash<QString, LongWrite> longWrites_;  // central + characteristic -> writes gathered so far
  QHash<QString, qint64> lastServed_;     // central address -> when it last read or wrote here

  // Notes that this central used our service just now, which puts off closing a link shared with
  // it.
  void served(const QString& central);
  void closeWhenQuiet(const QString& peripheral);
};

// Routes every call on our exported subtree to the link, on the link's thread.
class BluezRadio::Link::Exported final : public QDBusVirtualObject {
 public:
  // Keeps only a reference, which holds because the link owns this object and unregisters it
  // before destroying it.
  explicit Exported(Link& link) : link_(link) {}
  QString introspect(const QString& path) const override { return link_.introspect(path); }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    return link_.handleExported(message, connection);
  }

 private:
  Link& link_;
};

// The connection gets a name made from this object's address, because connectToBus() hands back
// the existing connection when a name is already in use. A private connection can then be closed
// by the destructor without cutting off another user of the bus.
BluezRadio::Link::Link(const QString& busAddress, Delegate* delegate)
    : delegate_(delegate),
      connectionName_(QStringLiteral("kovela-ble-%1").arg(reinterpret_cast<quintptr>(this))),
      bus_(busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_)
                                : QDBusConnection::connectToBus(busAddress, connectionName_)) {
  // QtDBus can neither send nor read these nested maps until they are registered, so this comes
  // before the first call and before the object is exported.
  qDBusRegisterMetaType<InterfaceMap>();
  qDBusRegisterMetaType<ManagedObjects>();
  if (!bus_.isConnected()) {
    // Told later, once the constructor has returned and the owner holds the link. Without a bus
    // nothing is exported or watched, and adapterPath_ stays empty.
    later([this] { setState(RadioState::unsupported); });
    return;
  }
  exported_ = std::make_unique<Exported>(*this);
  bus_.registerVirtualObject(kExportRoot, exported_.get(), QDBusConnection::SubPath);
  // Follows the daemon as it stops and starts: a new owner of the name leads to a full read of the
  // tree, a lost one to bluezGone().
  watcher_ = new QDBusServiceWatcher(kBluez, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { refresh(); });
  QObject::connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { bluezGone(); });
  // QtDBus delivers bus signals only to named slots.
  for (const auto& [interface, member] : {std::pair{kProperties, QStringLiteral("PropertiesChanged")},
                                          std::pair{kObjectManager, QStringLiteral("InterfacesAdded")},
                                          std::pair{kObjectManager, QStringLiteral("InterfacesRemoved")}}) {
    // The empty path subscribes to every object of BlueZ, since devices and their GATT objects
    // come and go; onSignal() sorts them by path.
    bus_.connect(kBluez, QString(), interface, member, this, SLOT(onSignal(QDBusMessage)));
  }
  // Comes after the subscriptions, so that a change made while the tree is being read still
  // arrives as a signal.
  refresh();
}

// The exported tree goes first, while exported_ still exists; then the named connection is closed,
// which QtDBus would otherwise keep in its own table.
BluezRadio::Link::~Link() {
  if (bus_.isConnected()) bus_.unregisterObject(kExportRoot, QDBusConnection::UnregisterTree);
  QDBusConnection::disconnectFromBus(connectionName_);
}

// Sends one method call to BlueZ without waiting. `done` gets the reply whether it is a result or
// an error, a timeout included, so callers check its type; an empty `done` means the outcome does
// not matter. A timeout of -1 is QtDBus's default.
void BluezRadio::Link::call(const QString& path, const QString& interface, const QString& member, const QVariantList& arguments,
                            std::function<void(const QDBusMessage&)> done, int timeoutMs) {
  QDBusMessage message = QDBusMessage::createMethodCall(kBluez, path, interface, member);
  message.setArguments(arguments);
  // The link is the watcher's parent: if the link goes before the reply comes, the watcher goes
  // with it and `done` is not called.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeoutMs), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
    const QDBusMessage reply = w->reply();
    w->deleteLater();
    if (done) done(reply);
  });
}

// Reports changes only, so callers may set the state freely; a second refresh() that finds the
// same power state is silent.
void BluezRadio::Link::setState(RadioState state) {
  if (stateKnown_ && state == state_) return;
  stateKnown_ = true;
  state_ = state;
  delegate_->radioStateChanged(state);
}

// --- the adapter and the object tree ------------------------------------------------------------

void BluezRadio::Link::refresh() {
  // Reads the whole tree in one call: picks the adapter, takes in its devices, then reports the
  // state. Runs at the start, whenever BlueZ appears on the bus and when an adapter turns up while
  // there was none.
  call(QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"), {}, [this](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) {
      // Being refused by the bus policy is told apart from BlueZ not being there; any other error
      // counts as no usable Bluetooth.
      setState(reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied") ? RadioState::unauthorized
                                                                                               : RadioState::unsupported);
      return;
    }
    const ManagedObjects objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
    adapterPath_.clear();
    bool powered = false;
    // A pass of its own, because absorb() needs adapterPath_ to decide which devices are ours. The
    // map is sorted by path, so with hci0 and hci1 present the first, hci0, is taken.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
      if (adapterPath_.isEmpty() && it->contains(kAdapter)) {
        adapterPath_ = it.key().path();
        powered = it->value(kAdapter).value(QStringLiteral("Powered")).toBool();
      }
    }
    if (adapterPath_.isEmpty()) return setState(RadioState::unsupported);
    // Before setState(), so that a delegate acting on poweredOn finds the devices known. The
    // sorted order puts "/dev_X" before "/dev_X/service0010", so a device exists by the time its
    // GATT objects are taken in.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) absorb(it.key().path(), *it, false);
    setState(powered ? RadioState::poweredOn : RadioState::poweredOff);
  });
}

// Forgets everything learnt from BlueZ; used when the daemon leaves the bus and when our adapter
// is removed. Each device that was connected is reported as disconnected before the state changes.
void BluezRadio::Link::bluezGone() {
  adapterPath_.clear();
  // Taken out before the delegate is called: whatever it calls in turn sees no devices, and cannot
  // change the hash being walked. Tasks waiting in the devices are dropped with it.
  const QHash<QString, Device> gone = std::exchange(devices_, {});
  addressOfPath_.clear();
  longWrites_.clear();
  for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
    if (it->connected) delegate_->disconnected(it.key(), QCoreApplication::translate("Platform", "BlueZ kapandı"));
  }
  setState(RadioState::unsupported);
}

BluezRadio::Link::Device* BluezRadio::Link::device(const QString& address) {
  const auto it = devices_.find(address);
  return it == devices_.end() ? nullptr : &*it;
}

// One matching service is enough.
bool BluezRadio::Link::offersScannedService(const Device& d) const {
  return std::any_of(scanFor_.cbegin(), scanFor_.cend(), [&](const QUuid& u) { return d.uuids.contains(uuidString(u)); });
}

// Takes in one object of BlueZ's tree: a device of our adapter or a remote GATT object of one.
void BluezRadio::Link::absorb(const QString& path, const InterfaceMap& interfaces, bool announced) {
  // Leaves out devices of other adapters, and the adapter object itself: with "/org/bluez/hci0"
  // chosen, "/org/bluez/hci1/dev_..." does not pass.
  if (adapterPath_.isEmpty() || !path.startsWith(adapterPath_ + QStringLiteral("/dev_"))) return;
  if (interfaces.contains(kDevice)) {
    const QVariantMap props = interfaces.value(kDevice);
    QString address = props.value(QStringLiteral("Address")).toString().toUpper();
    if (address.isEmpty()) address = addressOfPath(path);
    // Creates the entry or updates the one there. An update keeps the MTU, the pending flags and
    // the waiting tasks, which the interface data does not carry.
    Device& d = devices_[address];
    d.path = path;
    addressOfPath_.insert(path, address);
    d.uuids.clear();
    for (const QString& u : props.value(QStringLiteral("UUIDs")).toStringList()) d.uuids.append(u.toLower());
    d.connected = props.value(QStringLiteral("Connected")).toBool();
    d.resolved = props.value(QStringLiteral("ServicesResolved")).toBool();
    if (announced && offersScannedService(d)) delegate_->discovered(address);
  }
  // Looked up again by path, because this object may be a service or characteristic below a
  // device. If that device is unknown the object is ignored.
  Device* d = device(addressOfPath(path));
  if (!d) return;
  if (interfaces.contains(kGattService)) {
    d->services.insert(path, QUuid::fromString(interfaces.value(kGattService).value(QStringLiteral("UUID")).toString()));
  }
  if (interfaces.contains(kGattChar)) {
    const QVariantMap props = interfaces.value(kGattChar);
    d->characteristics.insert(path, {QUuid::fromString(props.value(QStringLiteral("UUID")).toString()),
                                     props.value(QStringLiteral("Service")).value<QDBusObjectPath>().path()});
    // Not every characteristic carries an MTU; without one the value known so far stays.
    if (props.contains(QStringLiteral("MTU"))) d->mtu = props.value(QStringLiteral("MTU")).toInt();
  }
}

// Applies one change of BlueZ's tree to the stored picture and tells the delegate what follows
// from it. Signals about objects we do not know are ignored.
void BluezRadio::Link::onSignal(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (message.member() == QStringLiteral("InterfacesAdded") && args.size() >= 2) {
    const QString path = args[0].value<QDBusObjectPath>().path();
    const InterfaceMap interfaces = qdbus_cast<InterfaceMap>(args[1]);
    // The first adapter to appear calls for a full read, which also finds devices that came before
    // it. With an adapter already chosen, a further one is ignored.
    if (interfaces.contains(kAdapter) && adapterPath_.isEmpty()) return refresh();
    absorb(path, interfaces, true);
    return;
  }
  if (message.member() == QStringLiteral("InterfacesRemoved") && args.size() >= 1) {
    const QString path = args[0].value<QDBusObjectPath>().path();
    // Losing the adapter takes its devices along, so it is handled like BlueZ leaving.
    if (path == adapterPath_) return bluezGone();
    if (Device* d = device(addressOfPath(path))) {
      // The device itself is gone, as opposed to one GATT object below it. Both maps are cleaned
      // before the delegate is called, so it no longer finds the device if it calls back.
      if (path == d->path) {
        const bool wasConnected = d->connected;
        const QString address = addressOfPath_.take(path);
        devices_.remove(address);
        if (wasConnected) delegate_->disconnected(address, QStringLiteral("cihaz kayboldu"));
      } else {
        d->services.remove(path);
        d->characteristics.remove(path);
      }
    }
    return;
  }
  if (message.member() != QStringLiteral("PropertiesChanged") || args.size() < 2) return;
  const QString interface = args[0].toString();
  const QVariantMap changed = qdbus_cast<QVariantMap>(args[1]);
  const QString path = message.path();

  if (interface == kAdapter && path == adapterPath_ && changed.contains(QStringLiteral("Powered"))) {
    return setState(changed.value(QStringLiteral("Powered")).toBool() ? RadioState::poweredOn : RadioState::poweredOff);
  }
  if (interface == kGattChar && changed.contains(QStringLiteral("MTU"))) {
    if (Device* d = device(addressOfPath(path))) d->mtu = changed.value(QStringLiteral("MTU")).toInt();
    return;
  }
  if (interface != kDevice) return;
  const auto known = addressOfPath_.constFind(path);
  // Needed before devices_[address] below, which would otherwise create an empty entry for an
  // unknown device.
  if (known == addressOfPath_.cend()) return;
  const QString address = *known;
  Device& d = devices_[address];
  if (changed.contains(QStringLiteral("UUIDs"))) {
    d.uuids.clear();
    for (const QString& u : changed.value(QStringLiteral("UUIDs")).toStringList()) d.uuids.append(u.toLower());
  }
  if (changed.contains(QStringLiteral("ServicesResolved"))) {
    d.resolved = changed.value(QStringLiteral("ServicesResolved")).toBool();
    if (d.resolved) {
      // The list is emptied before its tasks run, so a task that queues another does not change
      // the list being walked, and none runs twice.
      for (const auto& task : std::exchange(d.whenResolved, {})) task();
    }
  }
  if (changed.contains(QStringLiteral("Connected"))) {
    const bool connected = changed.value(QStringLiteral("Connected")).toBool();
    // Only the step from connected to not connected is reported, so a repeated "not connected"
    // makes no second report.
    if (d.connected && !connected) {
      // The next connection resolves its services anew; left true, discoverServices() would ask
      // for the tree before BlueZ has filled it.
      d.resolved = false;
      d.whenResolved.clear();
      d.connected = false;
      // Taken and cleared together: an end we asked for through cancelConnection() is reported
      // without an error, any other as a lost connection.
      const bool requested = std::exchange(d.requested, false);
      delegate_->disconnected(address, requested ? RadioError() : RadioError(QCoreApplication::translate("Platform", "bağlantı koptu")));
    }
    d.connected = connected;
  }
  // An advertisement report: with duplicate reports on, BlueZ renews these on every one.
  static const QStringList kReports{QStringLiteral("RSSI"), QStringLiteral("ManufacturerData"), QStringLiteral("ServiceData"),
                                    QStringLiteral("UUIDs"), QStringLiteral("TxPower")};
  // The way devices BlueZ already knew before the scan get reported, since no InterfacesAdded
  // comes for them. The delegate hears of the same device again with each report.
  if (std::any_of(kReports.cbegin(), kReports.cend(), [&](const QString& k) { return changed.contains(k); }) &&
      offersScannedService(d) && device(address)) {
    delegate_->discovered(address);
  }
}

// --- the peripheral role -------------------------------------------------------------------------

// Whether BlueZ kept our registrations over a power cycle is not ours to know: they are
// withdrawn before they are made again (an error saying there was nothing to withdraw is fine).
void BluezRadio::Link::removeAllServices() {
  // Cleared even without an adapter, so from here on our objects answer as if there were no
  // service, and the advertisement has no properties either.
  service_.reset();
  if (adapterPath_.isEmpty()) return;
  call(adapterPath_, kGattManager, QStringLiteral("UnregisterApplication"), {QVariant::fromValue(QDBusObjectPath(kAppPath))}, {});
}

void BluezRadio::Link::addService(const GattServiceSpec& service) {
  // Stored before registering: while it handles RegisterApplication, BlueZ calls GetManagedObjects
  // on our application path, and the answer is built from service_.
  service_ = service;
  registerApplication();
}

void BluezRadio::Link::registerApplication() {
  if (adapterPath_.isEmpty()) return later([this] { delegate_->serviceAdded(QCoreApplication::translate("Platform", "Bluetooth adaptörü yok")); });
  call(adapterPath_, kGattManager, QStringLiteral("RegisterApplication"),
       {QVariant::fromValue(QDBusObjectPath(kAppPath)), QVariantMap()}, [this](const QDBusMessage& reply) {
         const bool ok = reply.type() != QDBusMessage::ErrorMessage;
         // One answer for each addService(): no error when BlueZ accepted the application, else
         // its error text.
         delegate_->serviceAdded(ok ? RadioError() : RadioError(errorText(reply)));
       });
}

void BluezRadio::Link::startAdvertising(const AdvertisementData& data) {
  advertisement_ = data;
  if (adapterPath_.isEmpty()) return later([this] { delegate_->advertisingStarted(QCoreApplication::translate("Platform", "Bluetooth adaptörü yok")); });
  // The old advertisement is withdrawn first, and the new one registered when that reply is in,
  // whatever it says; registering the same path twice would be refused.
  call(adapterPath_, kAdvManager, QStringLiteral("UnregisterAdvertisement"), {QVariant::fromValue(QDBusObjectPath(kAdvPath))},
       [this](const QDBusMessage&) { registerAdvertisement(); });
}

void BluezRadio::Link::registerAdvertisement() {
  call(adapterPath_, kAdvManager, QStringLiteral("RegisterAdvertisement"),
       {QVariant::fromValue(QDBusObjectPath(kAdvPath)), QVariantMap()}, [this](const QDBusMessage& reply) {
         const bool ok = reply.type() != QDBusMessage::ErrorMessage;
         delegate_->advertisingStarted(ok ? RadioError() : RadioError(errorText(reply)));
       });
}

// The one source of what our objects look like, used for GetManagedObjects, for GetAll and Get,
// and for finding the characteristic a call is meant for. An empty map means there is no such
// object or interface.
QVariantMap BluezRadio::Link::properties(const QString& path, const QString& interface) const {
  // Holds for the advertisement as well: it has properties only while a service is set, so
  // addService() belongs before startAdvertising().
  if (!service_) return {};
  if (path == kServicePath && interface == kGattService) {
    return {{QStringLiteral("UUID"), uuidString(service_->uuid)}, {QStringLiteral("Primary"), service_->primary}};
  }
  if (path == kAdvPath && interface == kAdvertisement && advertisement_) {
    QStringList uuids;
    for (const QUuid& u : advertisement_->serviceUuids) uuids.append(uuidString(u));
    return {{QStringLiteral("Type"), QStringLiteral("peripheral")},
            {QStringLiteral("ServiceUUIDs"), uuids},
            {QStringLiteral("LocalName"), advertisement_->localName}};
  }
  if (interface != kGattChar) return {};
  for (int i = 0; i < service_->characteristics.size(); ++i) {
    // The number in the path is the index in the list: ".../service0/char1" is characteristics[1].
    // applicationObjects() builds its paths the same way, and the two have to agree.
    if (path != kServicePath + QStringLiteral("/char%1").arg(i)) continue;
    const GattCharacteristicSpec& c = service_->characteristics[i];
    // Only reading and writing with response are offered; other property bits are not passed on to
    // BlueZ.
    QStringList flags;
    if (c.properties & gatt::kPropertyRead) flags.append(QStringLiteral("read"));
    if (c.properties & gatt::kPropertyWrite) flags.append(QStringLiteral("write"));
    return {{QStringLiteral("UUID"), uuidString(c.uuid)},
            {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(kServicePath))},
            {QStringLiteral("Flags"), flags}};
  }
  return {};
}

// Describes the service and its characteristics in the nested form BlueZ expects from an
// ObjectManager. Without a service the map is empty.
ManagedObjects BluezRadio::Link::applicationObjects() const {
  ManagedObjects objects;
  if (!service_) return objects;
  objects.insert(QDBusObjectPath(kServicePath), {{kGattService, properties(kServicePath, kGattService)}});
  for (int i = 0; i < service_->characteristics.size(); ++i) {
    const QString path = kServicePath + QStringLiteral("/char%1").arg(i);
    objects.insert(QDBusObjectPath(path), {{kGattChar, properties(path, kGattChar)}});
  }
  return objects;
}

// Only informs tools that browse the bus; calls are handled in handleExported() whether described
// here or not.
QString BluezRadio::Link::introspect(const QString& path) const {
  if (path == kAppPath) {
    return QStringLiteral("<interface name=\"org.freedesktop.DBus.ObjectManager\"><method name=\"GetManagedObjects\">"
                          "<arg type=\"a{oa{sa{sv}}}\" direction=\"out\"/></method></interface>");
  }
  return {};
}

// Answers every call on the exported subtree. Returning true claims the call, also when its reply
// follows later; with false QtDBus itself answers with an error.
bool BluezRadio::Link::handleExported(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString path = message.path();
  const QString interface = message.interface();
  const QString member = message.member();
  if (path == kAppPath && interface == kObjectManager && member == QStringLiteral("GetManagedObjects")) {
    return connection.send(message.createReply(QVariant::fromValue(applicationObjects())));
  }
  if (interface == kProperties && (member == QStringLiteral("GetAll") || member == QStringLiteral("Get"))) {
    const QVariantMap all = properties(path, message.arguments().value(0).toString());
    if (member == QStringLiteral("GetAll")) return connection.send(message.createReply(all));
    const QString name = message.arguments().value(1).toString();
    // Also the way out for an unknown object or interface, whose property map is empty. GetAll
    // answers the empty map instead.
    if (!all.contains(name)) {
      return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), name));
    }
    // Get is declared to return a variant; QDBusVariant supplies that wrapping, where a bare
    // QVariant would be sent as the type it holds.
    return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
  }
  if (path == kAdvPath && interface == kAdvertisement && member == QStringLiteral("Release")) {
      return connection.send(message.createReply());
  }
  if (interface == kGattChar && service_) {
    const QVariantMap props = properties(path, kGattChar);
    if (props.isEmpty()) return false;
    const QUuid characteristic = QUuid::fromString(props.value(QStringLiteral("UUID")).toString());
    // The reply is sent when the delegate has decided, so the call is claimed here without a
    // result.
    if (member == QStringLiteral("ReadValue")) return answerRead(message, connection, characteristic), true;
    if (member == QStringLiteral("WriteValue")) return answerWrite(message, connection, characteristic), true;
  }
  return false;
}

// Passes a remote read to the delegate with its offset. The value handed back has to begin at that
// offset, as nothing is skipped here.
void BluezRadio::Link::answerRead(const QDBusMessage& message, const QDBusConnection& connection, const QUuid& characteristic) {
  const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
  const int offset = options.value(QStringLiteral("offset")).toInt();
  const int mtu = options.value(QStringLiteral("mtu")).toInt();
  const QString central = addressOfPath(options.value(QStringLiteral("device")).value<QDBusObjectPath>().path());
  served(central);
  // Keeps QtDBus from replying by itself when the handler returns. The callback holds copies of
  // the message and the connection, so it can send the reply at any later time.
  message.setDelayedReply(true);
  delegate_->readRequest({central, characteristic, offset}, [message, connection, mtu](AttResult result, QByteArray value) {
    if (result == AttResult::readNotPermitted) {
      connection.send(message.createErrorReply(QStringLiteral("org.bluez.Error.NotPermitted"), QStringLiteral("Read not permitted")));
    } else if (result == AttResult::invalidOffset) {
      connection.send(message.createErrorReply(QStringLiteral("org.bluez.Error.InvalidOffset"), QStringLiteral("Invalid offset")));
    } else {
      // One ATT read response carries at most MTU - 1 bytes; the central reads on from there.
      if (mtu > 1) value.truncate(mtu - 1);
      connection.send(message.createReply(value));
    }
  });
}

// BlueZ delivers a long (prepared) write as one WriteValue per piece, at its offset. The pieces
// of one central and characteristic are gathered and handed on as one growing batch, so the
// receiver sees the whole value once the last piece is in.
void BluezRadio::Link::answerWrite(const QDBusMessage& message, const QDBusConnection& connection, const QUuid& characteristic) {
  const QByteArray value = message.arguments().value(0).toByteArray();
  const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(1));
  // BlueZ is only asking whether a prepared write may begin; an empty reply allows it. The data
  // comes in later calls, so nothing is passed to the delegate yet.
  if (options.value(QStringLiteral("prepare-authorize")).toBool()) {
    connection.send(message.createReply());
    return;
  }
  const int offset = options.value(QStringLiteral("offset")).toInt();
  const QString central = addressOfPath(options.value(QStringLiteral("device")).value<QDBusObjectPath>().path());
  served(central);
  const WriteRequest request{central, characteristic, offset, value};
  const QString key = central + uuidString(characteristic);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Clearing out happens here, on each write, so no timer is needed for it.
  longWrites_.removeIf([now](const auto& entry) { return now - entry.value().at >= kLongWriteExpiryMs; });

  QList<WriteRequest> batch{request};
  const auto earlier = longWrites_.constFind(key);
  // A piece continues the batch only if it starts where the last one ended. With pieces of 18
  // bytes, offset 0 starts a batch and offset 18 joins it, as 0 + 18 = 18; a piece at offset 40
  // next would not fit and is handed on alone. Offset 0 begins anew, whatever was gathered.
  if (offset > 0 && earlier != longWrites_.cend()) {
    const WriteRequest& last = earlier->batch.last();
    if (last.offset + last.value.size() == offset && offset + value.size() <= kMaxLongWrite) batch = earlier->batch + batch;
  }
  // After the batch was copied, since `last` points into this entry. Removing it first also means
  // that a continued write does not push out another one at the limit.
  longWrites_.remove(key);
  // A piece ending at byte 512 is still kept; one ending at 513 is handed on but not remembered.
  // At the limit one other unfinished write makes room, the first in hash order and not
  // necessarily the oldest.
  if (offset + value.size() <= kMaxLongWrite) {
    if (longWrites_.size() >= kMaxPendingLongWrites) longWrites_.erase(longWrites_.begin());
    longWrites_.insert(key, LongWrite{batch, now});
  }
  message.setDelayedReply(true);
  // Called for each piece with everything gathered so far, so a value in three pieces arrives as
  // batches of one, two and three requests. The receiver has to accept an unfinished value and get
  // the same start again.
  delegate_->writeRequests(batch, [message, connection](AttResult result) {
    connection.send(result == AttResult::success
                        ? message.createReply()
                        : message.createErrorReply(QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("Write failed")));
  });
}

// --- the central role ----------------------------------------------------------------------------

void BluezRadio::Link::scan(const QList<QUuid>& services) {
  // Kept here too, because BlueZ may report devices that our filter did not ask for;
  // offersScannedService() checks each one against it.
  scanFor_ = services;
  startDiscovery();
}

void BluezRadio::Link::startDiscovery() {
  if (adapterPath_.isEmpty()) return;
  QStringList uuids;
  for (const QUuid& u : scanFor_) uuids.append(uuidString(u));
  const QVariantMap filter{{QStringLiteral("UUIDs"), uuids},
                           {QStringLiteral("Transport"), QStringLiteral("le")},
                           {QStringLiteral("DuplicateData"), true}};
  // Discovery starts once the filter is answered, so that it applies from the first report; a
  // refused filter does not stop it.
  call(adapterPath_, kAdapter, QStringLiteral("SetDiscoveryFilter"), {filter}, [this](const QDBusMessage&) {
    call(adapterPath_, kAdapter, QStringLiteral("StartDiscovery"), {}, {});
  });
}

// Connects to a device BlueZ knows by its address; `done` gets no error on success. The link may
// have been opened by the other machine already.
void BluezRadio::Link::connectTo(const QString& peripheral, std::function<void(RadioError)> done) {
  Device* d = device(peripheral);
  if (!d) return later([done] { done(QCoreApplication::translate("Platform", "cihaz bulunamadı")); });
  d->closeWhenQuiet = false;  // a link waiting to close is used again
  if (d->disconnecting) {
    // Connecting while our Disconnect is still under way could give a link that is cut at once.
    // The request waits and then starts over, looking the device up again.
    d->afterDisconnect.append([this, peripheral, done] { connectTo(peripheral, done); });
    return;
  }
  call(d->path, kDevice, QStringLiteral("Connect"), {}, [this, peripheral, done](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) return done(errorText(reply));
    // Marked here as well as by the signal, whichever comes first, so that a loss soon afterwards
    // is reported. Clearing `requested` makes that loss count as an error and not as our own wish.
    if (Device* connected = device(peripheral)) {
      connected->connected = true;
      connected->requested = false;
    }
    done(std::nullopt);
  });
}

void BluezRadio::Link::served(const QString& central) {
  // Emptying the map costs little: a central missing from it counts as quiet, so at worst a shared
  // link is closed without the wait. A central already listed does not trigger this.
  if (!lastServed_.contains(central) && lastServed_.size() >= kMaxTrackedCentrals) lastServed_.clear();
  lastServed_.insert(central, QDateTime::currentMSecsSinceEpoch());
}

// Asks for the link to end without closing it at once; the delegate hears of it through
// disconnected() when BlueZ reports the end.
void BluezRadio::Link::cancelConnection(const QString& peripheral) {
  Device* d = device(peripheral);
  if (!d) return;
  d->requested = true;
  d->closeWhenQuiet = true;
  closeWhenQuiet(peripheral);
}

// Closes the link if the other side has been quiet long enough, else comes back later. Does
// nothing if connectTo() has taken the link into use again meanwhile or the device is gone.
void BluezRadio::Link::closeWhenQuiet(const QString& peripheral) {
  Device* d = device(peripheral);
  if (!d || !d->closeWhenQuiet) return;
  // A central that never used our service has 0 here, which makes the quiet time huge and closes
  // the link at once.
  const qint64 quiet = QDateTime::currentMSecsSinceEpoch() - lastServed_.value(peripheral, 0);
  if (quiet < kSharedLinkQuietMs) {
    // Last served 1,000 ms ago, the next check comes after 2,000 + 50 ms; the extra 50 puts it
    // past the limit. If the other side was active again by then, it waits anew.
    QTimer::singleShot(static_cast<int>(kSharedLinkQuietMs - quiet) + 50, this, [this, peripheral] { closeWhenQuiet(peripheral); });
    return;
  }
  d->closeWhenQuiet = false;
  d->disconnecting = true;
  // A failed Disconnect ends the wait too, since connection requests queued behind it would
  // otherwise stay there.
  call(d->path, kDevice, QStringLiteral("Disconnect"), {}, [this, peripheral](const QDBusMessage&) {
    Device* gone = device(peripheral);
    if (!gone) return;
    gone->disconnecting = false;
    for (const auto& task : std::exchange(gone->afterDisconnect, {})) task();
  });
}

// Answers with those of the wanted services that the device has; finding none is an empty list and
// no error.
void BluezRadio::Link::discoverServices(const QString& peripheral, const QList<QUuid>& services,
                                        std::function<void(QList<QUuid>, RadioError)> done) {
  Device* d = device(peripheral);
  if (!d) return later([done] { done({}, QCoreApplication::translate("Platform", "cihaz bulunamadı")); });
  auto collect = [this, peripheral, services, done] {
    // The remote objects as they are now, fetched once the services are resolved.
    call(QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"), {},
         [this, peripheral, services, done](const QDBusMessage& reply) {
           if (reply.type() == QDBusMessage::ErrorMessage) return done({}, errorText(reply));
           const ManagedObjects objects = qdbus_cast<ManagedObjects>(reply.arguments().value(0));
           // Brings in GATT objects whose signals may not have been handled yet, so that the later
           // lookups by UUID find their paths.
           for (auto it = objects.cbegin(); it != objects.cend(); ++it) absorb(it.key().path(), *it, false);
           Device* resolved = device(peripheral);
           if (!resolved) return done({}, QCoreApplication::translate("Platform", "cihaz bulunamadı"));
           QList<QUuid> found;
           for (const QUuid& uuid : resolved->services) {
             if (services.contains(uuid) && !found.contains(uuid)) found.append(uuid);
           }
           done(found, std::nullopt);
         });
  };
  if (d->resolved) return collect();
  // Waits for ServicesResolved. If the link ends first, the lookup is dropped without calling
  // `done`, and the delegate hears disconnected() instead.
  d->whenResolved.append(collect);
}

// Answers from what discoverServices() gathered and sends nothing to BlueZ. An unknown device
// gives an empty list, not an error.
void BluezRadio::Link::discoverCharacteristics(const QString& peripheral, const QUuid& service, const QList<QUuid>& wanted,
                                               std::function<void(QList<QUuid>, RadioError)> done) {
  QList<QUuid> found;
  if (const Device* d = device(peripheral)) {
    for (auto s = d->services.cbegin(); s != d->services.cend(); ++s) {
      if (*s != service) continue;
      // Characteristics are matched by the path of their service, so those of another service on
      // the same device are left out.
      for (const auto& [uuid, servicePath] : d->characteristics) {
        if (servicePath == s.key() && wanted.contains(uuid) && !found.contains(uuid)) found.append(uuid);
      }
    }
  }
  later([done, found] { done(found, std::nullopt); });
}

// Takes the first match on the whole device, in no particular order, so a UUID has to be unique
// there to be addressed reliably. Empty when there is none.
QString BluezRadio::Link::characteristicPath(const Device& d, const QUuid& uuid) const {
  for (auto it = d.characteristics.cbegin(); it != d.characteristics.cend(); ++it) {
    if (it->first == uuid) return it.key();
  }
  return {};
}

void BluezRadio::Link::read(const QString& peripheral, const QUuid& characteristic, std::function<void(QByteArray, RadioError)> done) {
  const Device* d = device(peripheral);
  const QString path = d ? characteristicPath(*d, characteristic) : QString();
  if (path.isEmpty()) return later([done] { done({}, QCoreApplication::translate("Platform", "nitelik bulunamadı")); });
  // Empty options: no offset is given, so the value is read from its start.
  call(path, kGattChar, QStringLiteral("ReadValue"), {QVariantMap()}, [done](const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ErrorMessage) return done({}, errorText(reply));
    done(reply.arguments().value(0).toByteArray(), std::nullopt);
  });
}

void BluezRadio::Link::write(const QString& peripheral, const QUuid& characteristic, const QByteArray& value,
                             std::function<void(RadioError)> done) {
  const Device* d = device(peripheral);
  const QString path = d ? characteristicPath(*d, characteristic) : QString();
  if (path.isEmpty()) return later([done] { done(QCoreApplication::translate("Platform", "nitelik bulunamadı")); });
  // "request" asks for a write with response, so `done` hears whether the other side accepted the
  // value.
  call(path, kGattChar, QStringLiteral("WriteValue"), {value, QVariantMap{{QStringLiteral("type"), QStringLiteral("request")}}},
       [done](const QDBusMessage& reply) {
         done(reply.type() == QDBusMessage::ErrorMessage ? RadioError(errorText(reply)) : RadioError());
       });
}

int BluezRadio::Link::maximumWriteLength(const QString& peripheral) const {
  const auto it = devices_.constFind(peripheral);
  // The 3 bytes are the header of an ATT write: an MTU of 185 leaves 182. An unknown device gets
  // the smallest value, 23 - 3 = 20.
  return (it == devices_.cend() ? kDefaultMtu : it->mtu) - 3;
}

// --- BluezRadio ----------------------------------------------------------------------------------

BluezRadio::BluezRadio(QString busAddress) : busAddress_(std::move(busAddress)) {}
// Defined here, where Link is a complete type, as destroying the unique_ptr requires.
BluezRadio::~BluezRadio() = default;

// Has to come before the other calls, which use link_ unchecked, all but maximumWriteLength().
void BluezRadio::start(Delegate* delegate) { link_ = std::make_unique<Link>(busAddress_, delegate); }
void BluezRadio::removeAllServices() { link_->removeAllServices(); }
void BluezRadio::addService(const GattServiceSpec& service) { link_->addService(service); }
void BluezRadio::startAdvertising(const AdvertisementData& data) { link_->startAdvertising(data); }
// The flag is ignored: duplicate reports are requested on every scan.
void BluezRadio::scan(const QList<QUuid>& services, bool) { link_->scan(services); }
void BluezRadio::connect(const QString& peripheral, std::function<void(RadioError)> done) { link_->connectTo(peripheral, std::move(done)); }
void BluezRadio::cancelConnection(const QString& peripheral) { link_->cancelConnection(peripheral); }
void BluezRadio::discoverServices(const QString& peripheral, const QList<QUuid>& services,
                                  std::function<void(QList<QUuid>, RadioError)> done) {
  link_->discoverServices(peripheral, services, std::move(done));
}
void BluezRadio::discoverCharacteristics(const QString& peripheral, const QUuid& service, const QList<QUuid>& wanted,
                                         std::function<void(QList<QUuid>, RadioError)> done) {
  link_->discoverCharacteristics(peripheral, service, wanted, std::move(done));
}
void BluezRadio::read(const QString& peripheral, const QUuid& characteristic, std::function<void(QByteArray, RadioError)> done) {
  link_->read(peripheral, characteristic, std::move(done));
}
void BluezRadio::write(const QString& peripheral, const QUuid& characteristic, const QByteArray& value,
                       std::function<void(RadioError)> done) {
  link_->write(peripheral, characteristic, value, std::move(done));
}
// Before start() the answer is what the smallest MTU allows, the same 20 that an unknown device
// gets.
int BluezRadio::maximumWriteLength(const QString& peripheral) const { return link_ ? link_->maximumWriteLength(peripheral) : 20; }

}  // namespace kovela

#include "BluezRadio.moc"
