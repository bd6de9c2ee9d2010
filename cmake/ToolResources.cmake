# Resources 102 and 103 of type "CUSTOM": the ffmpeg and LAME programs of the
# build machine, embedded whole so a batch can write them into the tool folder.
# The program and the tests reach them as :/CUSTOM/102 and :/CUSTOM/103.

find_program(TESSARINE_FFMPEG_PROGRAM ffmpeg)
find_program(TESSARINE_LAME_PROGRAM lame)

if(NOT TESSARINE_FFMPEG_PROGRAM)
  message(FATAL_ERROR
    "ffmpeg was not found on this machine. The build embeds it as resource 102; "
    "install it (Debian: apt-get install ffmpeg) or pass -DTESSARINE_FFMPEG_PROGRAM=/path/to/ffmpeg.")
endif()
if(NOT TESSARINE_LAME_PROGRAM)
  message(FATAL_ERROR
    "lame was not found on this machine. The build embeds it as resource 103; "
    "install it (Debian: apt-get install lame) or pass -DTESSARINE_LAME_PROGRAM=/path/to/lame.")
endif()

# Embed the program itself, not a link to it.
file(REAL_PATH "${TESSARINE_FFMPEG_PROGRAM}" tessarine_ffmpeg_file)
file(REAL_PATH "${TESSARINE_LAME_PROGRAM}" tessarine_lame_file)
set_source_files_properties("${tessarine_ffmpeg_file}" PROPERTIES QT_RESOURCE_ALIAS 102)
set_source_files_properties("${tessarine_lame_file}" PROPERTIES QT_RESOURCE_ALIAS 103)

# The target form of qt_add_resources links the resource initialiser into every
# executable that links the conversion floor, so no Q_INIT_RESOURCE is needed.
qt_add_resources(tessarine_convert tessarine_tools
  PREFIX /CUSTOM
  FILES "${tessarine_ffmpeg_file}" "${tessarine_lame_file}")
