# Writes the build identifier source: a hash of the app's sources, so the app
# and every module built from the same sources carry the same identifier.
# Run at build time whenever a source changes; the output is rewritten only
# when the identifier changes, so an edit costs one small file and the links.
#   SOURCE_DIR  the source tree      SOURCE_LIST  file listing the sources
#   SALT        build settings that change the binaries     OUTPUT  the .cpp
file(STRINGS "${SOURCE_LIST}" sources)
set(digest "${SALT}\n")
foreach(source IN LISTS sources)
  file(SHA256 "${SOURCE_DIR}/${source}" source_hash)
  string(APPEND digest "${source} ${source_hash}\n")
endforeach()
string(SHA256 build_id "${digest}")
set(content "// Generated from the app's sources at build time; do not edit.
extern \"C\" __attribute__((used)) const char velumoBuildIdText[] = \"velumo-build-id:${build_id}\";
")
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
