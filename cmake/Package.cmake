# The Debian package: `cmake --build build --target package` writes
# build/varnel_<version>_<arch>.deb from the install rules (cmake/Install.cmake)
# with the prefix /usr. Depends comes from dpkg-shlibdeps; the Qt platform
# plugins are named because the desktop program loads them at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME varnel) # replaced by DEB-DEFAULT below
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "Varnel maintainers <varnel@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "protect files in encrypted, labelled containers")
# The long description; CPack puts the summary above it as the synopsis.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Varnel packs a file into an encrypted .tdf container (a ZIP archive with a\n"
    "JSON manifest and an AES-256-GCM payload) that carries a security label\n"
    "(classification, releasability, categories, originator), and restores it.\n"
    "Access is granted to recipients' RSA or EC certificates and/or a password;\n"
    "the sender may sign the manifest.\n"
    "\n"
    "The package holds the desktop program varnel-gui (Qt 6), the command line\n"
    "varnel, their manual pages, bash completion and the .tdf file type.")
if(TARGET varnel-gui)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
# Directories made by the package are 0755 whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
