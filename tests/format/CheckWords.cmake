# Fails, naming each line, where a comment under src, tests, bench or tools gives an update hint by its
# number rather than its constant, or speaks of an issue or of another platform's API rather than of what
# this program does. Run with -DSOURCE_DIR=<the source tree>.
cmake_minimum_required(VERSION 3.25)
set(patterns
    "//.*[Hh]ints? [0-9]"
    "//(.*[^A-Za-z])?[Ii]ssue('s)?([^A-Za-z]|$)"
    "//(.*[^A-Za-z])?(MFC|Win32|WinAPI)([^A-Za-z]|$)")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
    ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
set(found)
foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        foreach(pattern ${patterns})
            if(line MATCHES "${pattern}")
                string(STRIP "${line}" text)
                string(REPLACE ";" "," text "${text}")
                list(APPEND found "${file}:${number}: ${text}")
                break()
            endif()
        endforeach()
    endforeach()
endforeach()
if(found)
    list(JOIN found "\n  " names)
    message(FATAL_ERROR "Comments to say in the program's own words:\n  ${names}")
endif()
