# The Debian package of what `cmake --install` installs: `cpack -G DEB` in the build folder writes
# quillmoor_<version>_<arch>.deb. The libraries' dependencies come from dpkg-shlibdeps; what the
# program needs besides them at run time is named here.
set(CPACK_PACKAGE_NAME quillmoor)
set(CPACK_PACKAGE_VENDOR "Quillmoor developers")
set(CPACK_PACKAGE_CONTACT "Quillmoor developers <support@quillmoor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prints text files two pages to a sheet")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quillmoor prints plain text economically: two pages side by side on every sheet, with\n"
    "optional line numbers, a header and frames, from Japanese text in any common encoding.\n"
    "It stays on the desktop as a small printer picture or in the system tray.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quillmoor)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quillmoor.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's X11 platform plugin, the fonts the default print font resolves to and CUPS's client tools;
# Qt's own texts in the user's language are recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-ipafont-mincho, fonts-ipafont-gothic, cups-client")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
