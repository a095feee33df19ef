# The Debian package (scripts/package.sh runs CPack): brindlewick_<version>_<arch>.deb, installing under
# /usr what `cmake --install` installs. Its dependencies are found by dpkg-shlibdeps from the
# libraries the two programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlewick)
set(CPACK_PACKAGE_VENDOR "The Brindlewick developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop workspace around one project folder")
# Lines of at most 80 characters, as the Debian tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Terminals with tabs and split panes, a task board whose items can be delegated
to coding agents, Markdown documents with a live preview, an AI assistant that
knows the project (a local Ollama server or a hosted provider) and voice input,
all around one project folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRINDLEWICK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRINDLEWICK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Projects are git repositories, links open in the desktop's browser, API keys live in a Secret
# Service: the app works without each of them, with that part missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "git, xdg-utils, gnome-keyring | keepassxc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The desktop entry `cmake --install` writes names the program under the configured prefix; the
# package's names it under /usr, where the package puts it.
set(BRINDLEWICK_EXEC ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/brindlewick)
set(BRINDLEWICK_PACKAGE_ENTRY ${CMAKE_CURRENT_BINARY_DIR}/deb/${BRINDLEWICK_APP_ID}.desktop)
configure_file(brindlewick.desktop.in ${BRINDLEWICK_PACKAGE_ENTRY} @ONLY)
configure_file(deb/stage.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/deb/stage.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/deb/stage.cmake)

include(CPack)
