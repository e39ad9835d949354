// Shared entry point of every test binary: a Qt application object exists for the whole run,
// so that tests can spin the event loop and wait on timers, sockets and the clipboard.
#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();  // listing needs no display
  }
  // Each test binary names its Qt platform. Tests of the X11 backends ask for xcb; without a
  // display they run offscreen and skip themselves (or fail, when the test script demands the
  // real services).
  QByteArray platform = KOVELA_TEST_QPA;
  if (platform == "xcb" && qgetenv("DISPLAY").isEmpty()) platform = "offscreen";
  qputenv("QT_QPA_PLATFORM", platform);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
