# Installation layout and the Debian package (cpack -G DEB, see scripts/package).
#
#   /usr/bin/NerimPradex -> ../lib/nerimpradex/NerimPradex
#   /usr/lib/nerimpradex/NerimPradex, NerimPradex-area, Dlls/  (the module finds
#                 the holder and the theme files beside its real executable)
#   /usr/bin/nerimdb, /usr/bin/nerim-revisao
#   /etc/nerimpradex/NerimPradex.ini    commented sample, a conffile, 0640
#   /usr/share/man/man1/NerimPradex.1.gz, nerimdb.1.gz, nerim-revisao.1.gz
#   /usr/share/man/pt_BR/man1/nerim-revisao.1.gz   (the review's page in Portuguese)
#   /usr/share/doc/nerimpradex/copyright, changelog.gz
#   /usr/share/bash-completion/completions/<program>   (NERIM_COMPLETAR)
#   /usr/share/lintian/overrides/nerimpradex
#   /usr/share/icons/hicolor/<n>x<n>/apps/nerimpradex.png, /usr/share/pixmaps/nerimpradex.png
include(GNUInstallDirs)

set(NERIM_DIR_MODULO lib/nerimpradex)
set(NERIM_PACOTE_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS NerimPradex NerimPradex-area RUNTIME DESTINATION ${NERIM_DIR_MODULO})
install(TARGETS nerimdb nerim-revisao RUNTIME DESTINATION bin)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/pacote)
file(CREATE_LINK ../${NERIM_DIR_MODULO}/NerimPradex ${CMAKE_BINARY_DIR}/pacote/NerimPradex SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/pacote/NerimPradex DESTINATION bin)

# The sample never leaves root's hands world-readable: 0640 in the package,
# the group set by postinst.
install(FILES ${NERIM_PACOTE_DIR}/NerimPradex.ini DESTINATION /etc/nerimpradex
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

# The module's icon for the icon theme and for a desktop without one.
foreach(t 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/instalacao/icones/nerimpradex-${t}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${t}x${t}/apps RENAME nerimpradex.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/instalacao/icones/nerimpradex-48.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME nerimpradex.png)

# Theme marker files: the module looks for them in its current folder, then
# beside its executable.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/instalacao/Dlls/ DESTINATION ${NERIM_DIR_MODULO}/Dlls
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The version as the window titles show it (src/common/versao.h): the minor
# part in two digits, the revision in three (1.0.0 -> 1.00.000).
macro(nerim_zeros numero largura saida)
  set(${saida} "000${numero}")
  string(LENGTH "${${saida}}" _tamanho)
  math(EXPR _inicio "${_tamanho} - ${largura}")
  string(SUBSTRING "${${saida}}" ${_inicio} ${largura} ${saida})
endmacro()
nerim_zeros(${PROJECT_VERSION_MINOR} 2 _menor)
nerim_zeros(${PROJECT_VERSION_PATCH} 3 _revisao)
set(NERIM_VERSAO_JANELA ${PROJECT_VERSION_MAJOR}.${_menor}.${_revisao})

# Man pages, compressed without a time stamp so two builds give the same bytes.
# A page under a language's folder (pt_BR/) goes to that language's man1,
# where man finds it for that locale.
foreach(pagina NerimPradex.1 nerimdb.1 nerim-revisao.1 pt_BR/nerim-revisao.1)
  configure_file(${NERIM_PACOTE_DIR}/man/${pagina} ${CMAKE_BINARY_DIR}/pacote/${pagina} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/pacote/${pagina}.gz
    COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/pacote/${pagina}
    DEPENDS ${CMAKE_BINARY_DIR}/pacote/${pagina} ${NERIM_PACOTE_DIR}/man/${pagina})
  list(APPEND NERIM_MANS ${CMAKE_BINARY_DIR}/pacote/${pagina}.gz)
  get_filename_component(_lingua ${pagina} DIRECTORY)
  if(_lingua)
    install(FILES ${CMAKE_BINARY_DIR}/pacote/${pagina}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${_lingua}/man1)
  else()
    install(FILES ${CMAKE_BINARY_DIR}/pacote/${pagina}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
add_custom_target(nerim_man ALL DEPENDS ${NERIM_MANS})

# Debian's documentation of the package: machine-readable copyright and the
# changelog (a native package: changelog.gz).
install(FILES ${NERIM_PACOTE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nerimpradex)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/pacote/changelog.gz
  COMMAND gzip -9nc ${NERIM_PACOTE_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/pacote/changelog.gz
  DEPENDS ${NERIM_PACOTE_DIR}/debian/changelog)
add_custom_target(nerim_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/pacote/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/pacote/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nerimpradex)
install(FILES ${NERIM_PACOTE_DIR}/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME nerimpradex)

# Programs with a bash completion in bash-completion/ (file named as the program).
set(NERIM_COMPLETAR nerimdb nerim-revisao)
foreach(programa ${NERIM_COMPLETAR})
  install(FILES ${NERIM_PACOTE_DIR}/bash-completion/${programa}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nerimpradex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Nerim <suporte@nerim.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tax classification module of the Nerim retail ERP")
set(CPACK_PACKAGE_DESCRIPTION "Started by the Nerim ERP for one product: asks the tax-information service
for the product's tax classification, shows it beside the current values,
keeps a history in the host database and hands accepted values back to the
ERP through the clipboard. Includes nerim-revisao, which reviews a whole
catalogue against the service and reports the products whose tax fields
differ, and nerimdb, the command-line tool of its database engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries (libnettle8 for the password check, libxlsxwriter4 for the
# review's spreadsheet among them) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# postinst makes the group with addgroup. The windows are laid out and
# tested with the DejaVu face (the tests see only this package's fonts).
set(NERIM_FONTES_DO_PACOTE fonts-dejavu-core)
# libodbc2 is opened at run time (SQL Server mode), so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, ${NERIM_FONTES_DO_PACOTE}, libodbc2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${NERIM_PACOTE_DIR}/debian/conffiles ${NERIM_PACOTE_DIR}/debian/postinst ${NERIM_PACOTE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")
include(CPack)
