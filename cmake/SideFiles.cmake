# The pictures that stand beside the program ("HAND-M.CUR", "drag.ico") and the
# icon sizes, drawn by the program's own artwork code at build time.
add_executable(make_artwork resources/make_artwork.cpp)
target_link_libraries(make_artwork PRIVATE tessarine_app)

set(TESSARINE_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
add_custom_command(
  OUTPUT ${TESSARINE_APP_DIR}/HAND-M.CUR ${TESSARINE_APP_DIR}/drag.ico
         ${TESSARINE_ICON_DIR}/tessarine-256.png
  COMMAND make_artwork ${TESSARINE_APP_DIR} ${TESSARINE_ICON_DIR}
  DEPENDS make_artwork
  COMMENT "Drawing pointer pictures and icons")
add_custom_target(tessarine_artwork ALL
  DEPENDS ${TESSARINE_APP_DIR}/HAND-M.CUR ${TESSARINE_APP_DIR}/drag.ico
          ${TESSARINE_ICON_DIR}/tessarine-256.png)
add_dependencies(tessarine tessarine_artwork)
