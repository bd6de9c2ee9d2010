# The "Samples" folder beside the program: three short FLAC files of our own,
# synthesized by ffmpeg from tones at build time, so a new user can load them
# and convert at once.
find_program(TESSARINE_SAMPLE_FFMPEG ffmpeg)

if(NOT TESSARINE_SAMPLE_FFMPEG)
  message(WARNING "ffmpeg not found: the Samples folder is not generated")
  return()
endif()

set(TESSARINE_SAMPLES_DIR ${TESSARINE_APP_DIR}/Samples)

# name | lavfi source (stereo, 44.1 kHz, 4 seconds) | title
set(TESSARINE_SAMPLE_TONES
  "Sample 1 - Tuning Tone|sine=frequency=440:sample_rate=44100:duration=4|Tuning Tone"
  "Sample 2 - Two Voices|aevalsrc=0.4*sin(2*PI*330*t)|0.4*sin(2*PI*495*t):s=44100:d=4|Two Voices"
  "Sample 3 - Rising Chord|aevalsrc=0.25*sin(2*PI*262*t)+0.25*sin(2*PI*330*t)*min(1\\,t)|0.25*sin(2*PI*392*t)+0.25*sin(2*PI*523*t)*min(1\\,t):s=44100:d=4|Rising Chord")

set(TESSARINE_SAMPLE_FILES)
foreach(tone IN LISTS TESSARINE_SAMPLE_TONES)
  # Split on the first and last '|' only: the source itself separates channels with '|'.
  string(FIND "${tone}" "|" first_bar)
  string(FIND "${tone}" "|" last_bar REVERSE)
  string(SUBSTRING "${tone}" 0 ${first_bar} sample_name)
  math(EXPR source_start "${first_bar} + 1")
  math(EXPR source_length "${last_bar} - ${source_start}")
  string(SUBSTRING "${tone}" ${source_start} ${source_length} sample_source)
  math(EXPR title_start "${last_bar} + 1")
  string(SUBSTRING "${tone}" ${title_start} -1 sample_title)

  set(sample_file ${TESSARINE_SAMPLES_DIR}/${sample_name}.flac)
  add_custom_command(
    OUTPUT ${sample_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSARINE_SAMPLES_DIR}
    COMMAND ${TESSARINE_SAMPLE_FFMPEG} -hide_banner -loglevel error -nostdin -y
            -f lavfi -i ${sample_source}
            -ac 2 -ar 44100 -c:a flac
            -metadata "title=${sample_title}"
            -metadata artist=Tessarine
            -metadata "album=Tessarine Samples"
            ${sample_file}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating sample ${sample_name}.flac"
    VERBATIM)
  list(APPEND TESSARINE_SAMPLE_FILES ${sample_file})
endforeach()

add_custom_target(tessarine_samples DEPENDS ${TESSARINE_SAMPLE_FILES})
add_dependencies(tessarine tessarine_samples)
