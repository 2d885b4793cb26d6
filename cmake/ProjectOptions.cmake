# One target that every other target links: language level, warnings, Qt defines.
add_library(grelisto_options INTERFACE)

target_compile_features(grelisto_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_options(grelisto_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${GRELISTO_WERROR}>:-Werror>)

target_compile_definitions(grelisto_options INTERFACE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)

if(GRELISTO_SANITIZE)
    target_compile_options(grelisto_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(grelisto_options INTERFACE -fsanitize=address,undefined)
endif()

if(GRELISTO_TSAN)
    target_compile_options(grelisto_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(grelisto_options INTERFACE -fsanitize=thread)
endif()

# Hardening, as Debian builds its packages.
if(GRELISTO_HARDEN)
    target_compile_options(grelisto_options INTERFACE
        -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat -Werror=format-security
        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(grelisto_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
