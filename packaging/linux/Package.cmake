# The Debian package of the Linux program:
#   cmake --build --preset linux --target package
# writes build/linux/kvlpowerctrl_<version>_amd64.deb. Its dependencies are
# what dpkg-shlibdeps finds the program's libraries in; the power profiles
# daemon, which it drives over the system bus, is only recommended, as the
# program also runs (and says so) without one.
include(GNUInstallDirs)

set(kvl_linux ${CMAKE_CURRENT_LIST_DIR})
set(kvl_doc ${CMAKE_INSTALL_DATADIR}/doc/kvlpowerctrl)

install(TARGETS KVLPowerCtrl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${kvl_linux}/kvlpowerctrl.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64)
    install(FILES ${CMAKE_SOURCE_DIR}/res/kvlpowerctrl-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kvlpowerctrl.png)
endforeach()
configure_file(${kvl_linux}/org.korvalune.KVLPowerCtrl.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/package/org.korvalune.KVLPowerCtrl.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/org.korvalune.KVLPowerCtrl.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The man page and the changelog compressed as Debian's policy asks: at the
# highest level, without a name or a time in the header, so that the same
# sources give the same package.
configure_file(${kvl_linux}/KVLPowerCtrl.1 ${CMAKE_BINARY_DIR}/package/KVLPowerCtrl.1 @ONLY)
configure_file(${kvl_linux}/changelog ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
configure_file(${kvl_linux}/copyright ${CMAKE_BINARY_DIR}/package/copyright COPYONLY)
foreach(page KVLPowerCtrl.1 changelog)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/${page}.gz
                       COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$1.gz\"" sh ${CMAKE_BINARY_DIR}/package/${page}
                       DEPENDS ${CMAKE_BINARY_DIR}/package/${page} VERBATIM)
endforeach()
add_custom_target(package_pages ALL DEPENDS ${CMAKE_BINARY_DIR}/package/KVLPowerCtrl.1.gz
                                            ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/KVLPowerCtrl.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${kvl_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvlpowerctrl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvalune <maintainers@korvalune.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvalune.org/kvlpowerctrl/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "power-profiles-daemon, upower")
# The first line is the synopsis, the rest the extended description (CPack
# puts the blank before each of its lines).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "switches the power profile by how busy the processor is\n"
    "Korvalune Power Control sits in the notification area and measures the\n"
    "processor load at a fixed interval. Below a lower threshold it activates a\n"
    "low power profile, above an upper threshold a high one, and after each\n"
    "switch it keeps the new profile for a minimum time. A small window sets the\n"
    "two profiles, the two thresholds, the minimum time and the check interval.\n"
    "It drives the power profiles daemon over the system bus.")
include(CPack)
