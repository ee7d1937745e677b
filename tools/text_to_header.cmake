# Writes a C++ header holding a text file as one raw string: cmake -DIN=... -DOUT=... -DNAME=... -P
file(READ ${IN} content)
file(WRITE ${OUT} "// Generated from ${IN}.\n#pragma once\ninline constexpr char ${NAME}[] = R\"DOVIRA_TEXT(${content})DOVIRA_TEXT\";\n")
