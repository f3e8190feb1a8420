# SPDX-License-Identifier: Apache-2.0
# Install steps that depend on the prefix given at install time, so that
# `cmake --install build --prefix P` lays out a tree that works in P.
include(GNUInstallDirs)

# The desk's program directory: the desk, its firmware images and a link to the card library.
# On Windows the desk, the DLL and the images lie together at the top of the downloads' tree
# (packaging/windows), which is not to be chosen.
if(WIN32)
    set(KVT_INSTALL_PROGRAMDIR .)
else()
    set(KVT_INSTALL_PROGRAMDIR lib/tolva6 CACHE STRING
        "The desk's program directory, relative to the prefix")
endif()

# A file that names installed paths (the pkg-config file, the systemd units), made from its
# template while installing. The template may use @KVT_PREFIX@, @KVT_FULL_BINDIR@,
# @KVT_FULL_LIBDIR@, @KVT_FULL_INCLUDEDIR@, @KVT_FULL_PROGRAMDIR@ and @KVT_VERSION@.

# Where `systemctl --user` looks for the units of this prefix: under the user's home (for example
# ~/.local) in share/systemd/user, as $XDG_DATA_HOME/systemd/user is searched; elsewhere (/usr,
# /usr/local) in lib/systemd/user. A destination may name it as ${KVT_USER_UNIT_DIR}.
set(KVT_INSTALL_USERUNITDIR "" CACHE STRING
    "Where the systemd user units go, relative to the prefix; empty: as the prefix asks for")
install(CODE "
    set(KVT_USER_UNIT_DIR [[${KVT_INSTALL_USERUNITDIR}]])
    if(NOT KVT_USER_UNIT_DIR)
        set(KVT_USER_UNIT_DIR lib/systemd/user)
        if(DEFINED ENV{HOME} AND NOT \"\$ENV{HOME}\" STREQUAL \"/\")
            string(FIND \"\${CMAKE_INSTALL_PREFIX}/\" \"\$ENV{HOME}/\" at)
            if(at EQUAL 0)
                set(KVT_USER_UNIT_DIR share/systemd/user)
            endif()
        endif()
    endif()")

function(kvt_install_configured template destination)
    get_filename_component(name "${template}" NAME_WLE)  # without ".in"
    install(CODE "
        set(KVT_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
        set(KVT_VERSION [[${PROJECT_VERSION}]])
        foreach(pair [[BINDIR=${CMAKE_INSTALL_BINDIR}]] [[LIBDIR=${CMAKE_INSTALL_LIBDIR}]]
                     [[INCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR}]]
                     [[PROGRAMDIR=${KVT_INSTALL_PROGRAMDIR}]])
            string(REGEX REPLACE \"=.*\" \"\" dir \"\${pair}\")
            string(REGEX REPLACE \"^[^=]*=\" \"\" path \"\${pair}\")
            if(NOT IS_ABSOLUTE \"\${path}\")
                set(path \"\${CMAKE_INSTALL_PREFIX}/\${path}\")
            endif()
            set(KVT_FULL_\${dir} \"\${path}\")
        endforeach()
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
        message(STATUS \"Installing: \${file}\")
        configure_file([[${template}]] \"\${file}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${file}\")")
endfunction()

# A symbolic link destination/name pointing at target (relative to the link's folder, so the
# tree can move); target may hold generator expressions.
function(kvt_install_symlink target destination name)
    install(CODE "
        set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
        message(STATUS \"Installing: \${link} -> ${target}\")
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
        file(CREATE_LINK [[${target}]] \"\${link}\" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
endfunction()

# The path from one folder below the prefix to another, for relative links.
function(kvt_relative_dir out from to)
    if(IS_ABSOLUTE "${to}")
        set(${out} "${to}" PARENT_SCOPE)
    else()
        file(RELATIVE_PATH path "/${from}" "/${to}")
        string(REGEX REPLACE "/$" "" path "${path}")
        if(path STREQUAL "")
            set(path ".")
        endif()
        set(${out} "${path}" PARENT_SCOPE)
    endif()
endfunction()
