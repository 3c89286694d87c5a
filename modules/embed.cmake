# Writes the source file OUTPUT, in which the function ACCESSOR gives the bytes of the file INPUT.
file(READ ${INPUT} hex HEX)
file(SIZE ${INPUT} size)
string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
file(WRITE ${OUTPUT} "#include \"peers/modules/images.h\"

std::string_view qx::modules::${ACCESSOR}() { return {\"${escaped}\", ${size}}; }
")
