/*
 * Builds simulated machines that share one fake clock, loop and air, so that Bluetooth behaviour
 * can be driven and observed without real radios or real waiting. World creates each Machine and
 * starts it; the test then advances the loop, and the callbacks installed by the Machine record
 * notices, prompts and changes. A code prompt is either answered through the loop or held until
 * the test answers it.
 */
#pragma once

#include "bluetooth/BleUuids.h"
#include "bluetooth/Bluetooth.h"
#include "fakes/FakeBluetoothHost.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoop.h"
#include "fakes/SimRadio.h"
#include "LogLines.h"
#include "core/AppLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace kovela::testing {

// One machine on the simulated air: an engine stand-in, a radio and the Bluetooth object, with
// what it showed the user.
struct Machine {
  Machine(FakeLoop& loop, SimAir& air, const QString& dir, const QString& address, const QString& id, const QString& name,
          const QString& key)
      : host(id, name, key), log(dir + u'/' + id + QStringLiteral(".log")) {
    auto owned = std::make_unique<SimRadio>(air, address);
    // Taken before the move, because the Bluetooth object receives the radio on the next line and
    // owned is empty afterwards.
    radio = owned.get();
    ble = std::make_unique<Bluetooth>(BluetoothServices{host, loop, loop, loop.clock(), log}, std::move(owned));
    ble->onNotice = [this](const QString& title, const QString& body) { notices.append(title + QStringLiteral(" | ") + body); };
    ble->onChange = [this] { ++changes; };
    ble->confirmCode = [this, &loop](const QString& deviceName, const QString& code, std::function<void(bool)> reply) {
      prompts.append(deviceName + u' ' + code);
      // A person answers a moment later.
      if (autoAnswer) loop.postAfter(500, [reply, yes = *autoAnswer] { reply(yes); });
      else pendingReplies.push_back(std::move(reply));
    };
  }

  void answer(bool yes) {
    // At least one reply must be pending. It leaves the queue before it runs, so a prompt raised
    // by the reply itself finds the queue up to date.
    auto reply = std::move(pendingReplies.front());
    pendingReplies.pop_front();
    reply(yes);
  }
  QStringList logLines() const { return logMessages(log.path()); }
  std::optional<ble::Nearby> nearby(const QString& name) const {
    for (const ble::Nearby& n : ble->nearbyDevices()) {
      if (n.name == name) return n;
    }
    return std::nullopt;
  }

  FakeBluetoothHost host;
  AppLog log;
  SimRadio* radio = nullptr;
  std::unique_ptr<Bluetooth> ble;
  QStringList notices;
  QStringList prompts;
  // True or false answers a prompt 500 ms later with the value held when the prompt came; empty
  // parks the reply in pendingReplies.
  std::optional<bool> autoAnswer = true;
  std::deque<std::function<void(bool)>> pendingReplies;
  int changes = 0;
};

// Several machines sharing one fake loop (their Bluetooth context and main thread alike).
class World {
 public:
  World() : loop(clock), air(loop) {}
  ~World() { machines.clear(); }

  Machine& add(const QString& name, const QString& key, int mtu = 185) {
    const int n = static_cast<int>(machines.size()) + 1;
    const QString address = QStringLiteral("%1A0B0C0-D0E0-4F00-8000-00000000000%1").arg(n);
    // Machines are held by pointer, so references returned earlier stay valid when the vector
    // grows. The first one gets the id 000000000001.
    machines.push_back(std::make_unique<Machine>(loop, air, dir.path(), address, QStringLiteral("%1").arg(n, 12, 10, QLatin1Char('0')),
                                                 name, key));
    machines.back()->radio->mtu = mtu;
    machines.back()->ble->start();
    return *machines.back();
  }

  // The order matters: the loop is built on the clock, and the air on the loop.
  FakeClock clock;
  FakeLoop loop;
  SimAir air;
  QTemporaryDir dir;
  std::vector<std::unique_ptr<Machine>> machines;
};

}  // namespace kovela::testing
