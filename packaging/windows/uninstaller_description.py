#!/usr/bin/env python3
"""Gives NSIS's uninstaller a description of its own (makensis runs this through !uninstfinalize).

NSIS builds the uninstaller from the installer's own stub, so both carry the installer's version
resource. This replaces the value of its "FileDescription" in place (UTF-16, the new text no longer
than the old one, the rest of the value's room filled with NULs), then sets the uninstaller's
integrity check again: a CRC-32 of everything after the first 512 bytes (the PE headers, which NSIS
leaves out so that signing does not break it), kept in the file's last 4 bytes. The check is
verified before anything is changed, so that another NSIS layout fails here and not on a user's
machine.

    uninstaller_description.py UNINSTALLER INSTALLER_DESCRIPTION UNINSTALLER_DESCRIPTION
"""
import struct
import sys
import zlib

CHECKED_FROM = 512


def checksum(data):
    return zlib.crc32(bytes(data[CHECKED_FROM:-4])) & 0xFFFFFFFF


def main(path, old_text, new_text):
    data = bytearray(open(path, 'rb').read())
    if struct.unpack('<I', data[-4:])[0] != checksum(data):
        sys.exit(f'{path}: not the integrity check this script knows')
    key = 'FileDescription\0'.encode('utf-16-le')
    old = (old_text + '\0').encode('utf-16-le')
    new = (new_text + '\0').encode('utf-16-le')
    if len(new) > len(old):
        sys.exit(f'"{new_text}" is longer than "{old_text}"')
    at = data.find(key)
    value = data.find(old, at)
    if at < CHECKED_FROM or value < 0 or data.find(key, at + 1) >= 0:
        sys.exit(f'{path}: no single FileDescription "{old_text}"')
    # The String's header before the key: wLength, wValueLength (in characters, the NUL included), wType.
    header = at - 6
    struct.pack_into('<H', data, header + 2, len(new) // 2)
    data[value:value + len(old)] = new + b'\0' * (len(old) - len(new))
    struct.pack_into('<I', data, len(data) - 4, checksum(data))
    open(path, 'wb').write(data)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
