# The Debian package of the program: `cpack -G DEB` in a build directory (`make package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ua-inflect)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Type a Ukrainian word; the tool fetches its inflection table from an online dictionary and shows it as a five-column grid, with the Japanese name of every grammar term in fullwidth parentheses.")
set(CPACK_PACKAGE_CONTACT "ua-inflect developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The shared libraries come from dpkg-shlibdeps; the rest is what the program needs at run time but
# does not link: the fonts the grid is drawn with and the certificate store for HTTPS.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, fonts-liberation2 | fonts-liberation, fonts-noto-cjk | fonts-ipafont-gothic")
include(CPack)
