# The Debian package: `cpack -G DEB` in the build folder (after building) makes
# kovela-sync_<version>_<arch>.deb installing under /usr. Shared-library dependencies come from
# dpkg-shlibdeps; the rest are what the program loads at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovela-sync)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${KOVELA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the clipboards of your computers in step")
# The extended description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kovela Sync lives in the tray and keeps the clipboards of your own computers
on one local network in step: text, images and files copied on one computer
are ready to paste on the others. Everything is sealed with a pairing key that
only your computers share. kovela-share sends files from file managers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the QML modules of the panel and the
# checklist, the SVG image and icon plugins, the toolkit's Turkish texts, and Qt's Wayland platform
# (a session with WAYLAND_DISPLAY and no X display).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, libqt6svg6, qt6-translations-l10n, qt6-wayland")
# The pairing key lives in a Secret Service; without one it is kept for the run only.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-nautilus")
include(CPack)
