# Install rules: the two shared libraries with versioned sonames, their public headers under
# include/corvane/, pkg-config files and a CMake package (find_package(Corvane)).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVANE_SOVERSION 1)
# Soname policy: the soname's number changes only when the flat interface breaks binary
# compatibility; additions raise the minor version.
set_target_properties(pelorin QIV PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${CORVANE_SOVERSION}
  INSTALL_RPATH "$ORIGIN")
set_target_properties(pelorin PROPERTIES PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/engine/pelorin.h)
set_target_properties(QIV PROPERTIES PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/effects/qiv.h)
target_include_directories(pelorin INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/corvane>)
target_include_directories(QIV INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/corvane>)

install(TARGETS pelorin QIV EXPORT CorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane)
if(TARGET corvane-tablet-xi2)
  install(TARGETS corvane-tablet-xi2 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT CorvaneTargets NAMESPACE Corvane::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/CorvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/CorvaneConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/CorvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/CorvaneConfig.cmake ${CMAKE_BINARY_DIR}/CorvaneConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)

# pkg-config: the Debian libraries linked into each library, for static-minded consumers.
# Keep these lists in step with what the two libraries link.
set(CORVANE_QIV_REQUIRES_PRIVATE "libjpeg")
set(CORVANE_QIV_LIBS_PRIVATE "-lucl")
set(CORVANE_PELORIN_REQUIRES_PRIVATE
  "qiv libpng libjpeg libtiff-4 zlib libdeflate libisal lua5.1 x11 xext cairo cairo-ft fontconfig harfbuzz freetype2")
set(CORVANE_PELORIN_LIBS_PRIVATE "-lgif -lhpdf -ldl")
# The prefix is found from the file's own place, so an installed tree can be moved.
file(RELATIVE_PATH CORVANE_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
foreach(pc pelorin qiv)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
