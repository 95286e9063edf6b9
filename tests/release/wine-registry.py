#!/usr/bin/python3
"""Prints the values of one key of a Wine prefix's registry file, one "name=value" a line, or
exits with 1 when the key is not there. Wine writes its registry to these files when its
server stops (wineserver -w waits for that).

    wine-registry.py PREFIX/system.reg 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velloran'
"""

import sys


def key_values(path, key):
    wanted = "[" + key.replace("\\", "\\\\") + "]"
    values = None
    with open(path, encoding="utf-8", errors="replace") as registry:
        for line in registry:
            line = line.rstrip("\n")
            if line.startswith("["):
                if values is not None:
                    break
                if line.split("]")[0] + "]" == wanted:
                    values = {}
                continue
            if values is not None and line.startswith('"') and "=" in line:
                name, value = line.split("=", 1)
                name = name.strip('"')
                if value.startswith('"'):
                    value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
                elif value.startswith("dword:"):
                    value = str(int(value[6:], 16))
                values[name] = value
    return values


def main():
    values = key_values(sys.argv[1], sys.argv[2])
    if values is None:
        sys.exit(1)
    for name, value in sorted(values.items()):
        print("%s=%s" % (name, value))


if __name__ == "__main__":
    main()
