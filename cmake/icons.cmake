# The program's icon is drawn once, in app/icons/rolvane.svg, and rendered here: PNGs for the
# window and the desktop entry, and the .ico of the Windows resources. Sets
# ROLVANE_ICON_DIR, ROLVANE_ICON_SIZES, ROLVANE_ICON_PNGS and ROLVANE_ICON_ICO, and the target
# rolvane_icons that makes them.
# The .ico only for Windows: a Linux build needs no icotool.
find_program(ROLVANE_RSVG_CONVERT rsvg-convert)
if(NOT ROLVANE_RSVG_CONVERT)
  message(FATAL_ERROR "The icon needs rsvg-convert (librsvg2-bin): run scripts/setup.sh --build")
endif()
if(WIN32)
  find_program(ROLVANE_ICOTOOL icotool)
  if(NOT ROLVANE_ICOTOOL)
    message(WARNING "icotool (icoutils) not found: the Windows programs are built without "
                    "their icon (scripts/setup.sh --build installs it)")
  endif()
endif()

set(ROLVANE_ICON_SVG ${PROJECT_SOURCE_DIR}/app/icons/rolvane.svg)
set(ROLVANE_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(ROLVANE_ICON_SIZES 16 24 32 48 64 128 256)
set(ROLVANE_ICON_ICO ${ROLVANE_ICON_DIR}/rolvane.ico)

set(ROLVANE_ICON_PNGS)
foreach(size ${ROLVANE_ICON_SIZES})
  set(png ${ROLVANE_ICON_DIR}/rolvane-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ROLVANE_ICON_DIR}
    COMMAND ${ROLVANE_RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
            ${ROLVANE_ICON_SVG}
    DEPENDS ${ROLVANE_ICON_SVG}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND ROLVANE_ICON_PNGS ${png})
endforeach()

add_custom_target(rolvane_icons DEPENDS ${ROLVANE_ICON_PNGS})
if(NOT WIN32 OR NOT ROLVANE_ICOTOOL)
  set(ROLVANE_ICON_ICO "")
  return()
endif()

# Explorer picks the size it needs; the 256 one stays PNG inside the .ico, as Windows expects.
set(ico_images)
foreach(size 16 24 32 48 64)
  list(APPEND ico_images ${ROLVANE_ICON_DIR}/rolvane-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${ROLVANE_ICON_ICO}
  COMMAND ${ROLVANE_ICOTOOL} --create --output=${ROLVANE_ICON_ICO} ${ico_images}
          --raw=${ROLVANE_ICON_DIR}/rolvane-256.png
  DEPENDS ${ROLVANE_ICON_PNGS}
  COMMENT "Writing the Windows icon"
  VERBATIM)

add_custom_target(rolvane_windows_icon DEPENDS ${ROLVANE_ICON_ICO})
add_dependencies(rolvane_icons rolvane_windows_icon)
