# The static libraries of the Windows build (scripts/windows-deps): libsndfile and libsoxr are
# linked with everything their pkg-config files name for a static link (FLAC, Ogg, Vorbis,
# Opus, mpg123, LAME), in that order, and zlib as its static archive.
foreach(pkg SNDFILE SOXR)
  set_property(TARGET PkgConfig::${pkg} PROPERTY INTERFACE_LINK_LIBRARIES "${${pkg}_STATIC_LDFLAGS}")
  set_property(TARGET PkgConfig::${pkg} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
               "${${pkg}_STATIC_INCLUDE_DIRS}")
endforeach()
