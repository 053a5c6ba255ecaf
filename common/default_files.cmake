# Builds the source that holds the shipped default files (share/brevock/defaults) inside the
# programs, so `brevock --init` needs nothing from the installed tree. CMake runs again when
# one of the files changes.
function(brevock_embed_defaults target)
  set(folder ${PROJECT_SOURCE_DIR}/share/brevock/defaults)
  set(names weapons.txt armor.txt names.txt phrases.txt aireply.cfg aimail.cfg attached.cfg
            popup.cfg logwrite.cfg)
  set(entries "")
  foreach(name IN LISTS names)
    file(READ ${folder}/${name} content HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," content "${content}")
    string(APPEND entries "    {\"${name}\", {${content}}},\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/${name})
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/shipped_defaults.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// Made by CMake from share/brevock/defaults; edit those files, not this one.
#include \"default_files.h\"

const std::vector<ShippedFile>& shippedFiles() {
    static const std::vector<ShippedFile> files = {
${entries}    };
    return files;
}
" @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
