# What `cmake --install` puts where (GNUInstallDirs, prefix /usr/local unless
# told otherwise; the Debian package uses /usr):
#   bin/varnel, bin/varnel-gui
#   share/varnel/Docs/                 the manuals and the badge the window shows
#   share/applications/varnel.desktop  the desktop menu entry
#   share/mime/packages/varnel.xml     the .tdf file type
#   share/icons/hicolor/NxN/apps/      the badge as the program's icon
#   share/man/man1/                    varnel(1), varnel-gui(1)
#   share/bash-completion/completions/varnel
#   share/doc/varnel/                  copyright and changelog
# Nothing goes beside the programs: installed, "Data" and "Certificates" live
# in the user's data folder (src/platform/AppLocations.h).

set(VARNEL_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VARNEL_PACKAGING_DIR})

# Manual pages and the changelog are installed compressed, without a time
# stamp in the gzip header, so that the package builds reproducibly.
function(varnel_gzip SOURCE OUTPUT)
    add_custom_command(OUTPUT ${OUTPUT}
        COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${SOURCE} ${OUTPUT}
        DEPENDS ${SOURCE}
        VERBATIM)
endfunction()

set(VARNEL_COMPRESSED)
foreach(PAGE varnel.1 varnel-gui.1)
    varnel_gzip(${PROJECT_SOURCE_DIR}/resources/man/${PAGE} ${VARNEL_PACKAGING_DIR}/${PAGE}.gz)
    list(APPEND VARNEL_COMPRESSED ${VARNEL_PACKAGING_DIR}/${PAGE}.gz)
endforeach()
varnel_gzip(${PROJECT_SOURCE_DIR}/resources/debian/changelog ${VARNEL_PACKAGING_DIR}/changelog.gz)
list(APPEND VARNEL_COMPRESSED ${VARNEL_PACKAGING_DIR}/changelog.gz)
add_custom_target(varnel_install_files ALL DEPENDS ${VARNEL_COMPRESSED})

install(TARGETS varnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VARNEL_PACKAGING_DIR}/varnel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VARNEL_COMPLETION_FILE}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/varnel.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright
              ${VARNEL_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varnel)
# The documents also mark an install: a program that finds share/varnel/Docs
# from its bin folder runs installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Docs/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/varnel/Docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

if(TARGET varnel-gui)
    install(TARGETS varnel-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${VARNEL_PACKAGING_DIR}/varnel-gui.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/varnel.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
