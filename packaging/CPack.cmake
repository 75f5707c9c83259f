# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME mavelor)
set(CPACK_PACKAGE_VENDOR "The Mavelor project")
set(CPACK_PACKAGE_CONTACT "The Mavelor project <support@mavelor.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://mavelor.example.org/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy or move files under sequentially numbered names")
# One line of the control file each; Debian wants them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
A desktop tool with a Japanese interface that copies or moves the selected
files into destination folders, naming each after a fixed part, a four-digit
sequence number and its own extension (photo0013.jpg, photo0014.jpg, ...).

Sixteen slots keep sixteen destination folders between sessions; a slot
continues the numbering of the last file already in its folder. Copies are
written beside their targets and take their names only when complete.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries the program needs, and their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's readers for TIFF, WebP and more are plugins, which no library link names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-image-formats-plugins)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
