# External libraries (Debian packages installed by scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
# JPEG encoding of raster images (libjpeg-turbo).
find_package(JPEG REQUIRED)
# HTML and CSS layout of the web view (Debian 12: 0.6, parser gumbo).
find_package(litehtml REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The desktop's services over D-Bus, used in window mode only: GeoClue for the
# position, libnotify for notifications, on GLib threads of their own.
function(kest_require_module prefix module package)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "pkg-config finds no ${module}: install the Debian package ${package} "
      "(bash scripts/setup installs every package Kest needs)")
  endif()
endfunction()
kest_require_module(GLIB glib-2.0 libglib2.0-dev)
kest_require_module(GEOCLUE libgeoclue-2.0 libgeoclue-2-dev)
kest_require_module(LIBNOTIFY libnotify libnotify-dev)
find_package(GTest REQUIRED)
if(KEST_BENCH)
  find_package(benchmark REQUIRED)
endif()
# cpp-httplib is header-only and used by tests only (fake servers).
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
