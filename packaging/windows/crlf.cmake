# Copies the text file INPUT to OUTPUT with CR LF line ends, as Windows' editors want them:
#   cmake -DINPUT=docs/windows-admin.md -DOUTPUT=README.txt -P crlf.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
