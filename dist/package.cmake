# Lays out the package in STAGE and packs it into ARCHIVE: the same inputs
# give the same archive, whenever and in whatever time zone it is packed.
#
#   cmake -DSETTINGS=FILE -DSOURCES=SOURCES.ZIP -DSTAGE=DIR -DARCHIVE=FILE -P package.cmake
#
# SETTINGS (written by the build) names the built programs, the fonts, the
# texts, the converter and the package date.
include(${SETTINGS})

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${ARGN} failed")
    endif()
endfunction()

file(REMOVE_RECURSE ${STAGE} ${ARCHIVE})
file(MAKE_DIRECTORY ${STAGE}/APPINFO ${STAGE}/BIN ${STAGE}/DOC/MAZOVIA ${STAGE}/SOURCE/MAZOVIA)
file(COPY ${TEXTS}/MAZOVIA.LSM DESTINATION ${STAGE}/APPINFO)
file(COPY ${DOS_DIR}/KEYDRV.COM ${DOS_DIR}/FONTLOAD.COM DESTINATION ${STAGE}/BIN)
file(COPY ${TEXTS}/LICENSE.TXT DESTINATION ${STAGE}/DOC/MAZOVIA)
# the raw fonts, for DOS tools that load a font from a file
file(COPY ${FONT_DIR}/MAZOVIA.F16 ${FONT_DIR}/MAZOVIA.F14 ${FONT_DIR}/MAZOVIA.F08 DESTINATION ${STAGE}/DOC/MAZOVIA)
foreach(manual README CZYTAJ)
    run(${MAZOVIA} encode -o DOC/MAZOVIA/${manual}.TXT ${TEXTS}/${manual}.utf8)
endforeach()
file(COPY_FILE ${SOURCES} ${STAGE}/SOURCE/MAZOVIA/SOURCES.ZIP)

# Fixed dates in UTC and no Unix extras (-X); no directory entries (-D);
# zip deflates whatever shrinks, which every file here does (the test
# checks).
set(ENV{TZ} UTC)
run(touch -d ${PACKAGE_DATE}T00:00:00Z ${PACKAGE_FILES})
run(zip -q -X -D -9 ${ARCHIVE} ${PACKAGE_FILES})
