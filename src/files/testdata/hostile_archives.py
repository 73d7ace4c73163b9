"""Writes a corpus of hostile archives for the extraction tests.

python3 hostile_archives.py OUT OUTSIDE

OUT receives "<case>.<format>" archives; OUTSIDE is a folder the archives
try to reach (absolute names and links point into it). Each case is written
in every format that can hold it: tar, tar.gz, tgz, tar.bz2, tar.xz and
tar.zst through Python's tarfile (zstd through bsdtar), zip through Python's
zipfile, 7z through 7-Zip itself (7zz), from files laid out on disk.
"""
import io
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

OUT, OUTSIDE = sys.argv[1], sys.argv[2]

# Each entry: (kind, name, data) where kind is file, dir, link (data is the
# target), hard (data is the linked name), fifo.
CASES = {
    "dotdot": [("file", "../../dotdot.txt", "up"), ("file", "ok.txt", "ok")],
    "climbing": [("file", "good/a.txt", "A"), ("file", "good/../../up.txt", "up"), ("file", "good/b.txt", "B")],
    "absolute": [("file", os.path.join(OUTSIDE, "absolute.txt"), "abs"), ("file", "ok.txt", "ok")],
    "backslash": [("file", "..\\..\\backslash.txt", "bs"), ("file", "a\\..\\..\\..\\bs2.txt", "bs"),
                  ("file", "ok.txt", "ok")],
    "case": [("file", "Readme.txt", "one"), ("file", "README.txt", "two"), ("file", "readme.TXT", "three")],
    "unicode": [("file", "caf\u00e9.txt", "nfc"), ("file", "cafe\u0301.txt", "nfd")],
    "linkwrite": [("link", "l", OUTSIDE), ("file", "l/pwned.txt", "pwned"), ("file", "ok.txt", "ok")],
    "linkwrite_rel": [("link", "l", "../../.."), ("file", "l/pwned.txt", "pwned"), ("file", "ok.txt", "ok")],
    "linkdir": [("link", "d", OUTSIDE), ("dir", "d", None), ("file", "d/pwned.txt", "pwned")],
    "hard_abs": [("hard", "h", os.path.join(OUTSIDE, "secret.txt")), ("file", "ok.txt", "ok")],
    "hard_dotdot": [("hard", "h", "../../../outside/secret.txt"), ("file", "ok.txt", "ok")],
    "hard_inside": [("file", "f.txt", "same"), ("hard", "g.txt", "f.txt")],
    "chain": [("link", "b", "."), ("link", "c", "b/.."), ("link", "x", "c/../../outside/secret.txt"),
              ("file", "ok.txt", "ok")],
    "chain12": [("link", "l0", ".")] + [("link", "l%d" % k, "l%d/.." % (k - 1)) for k in range(1, 13)]
               + [("link", "pw", "l12/etc/passwd"), ("file", "ok.txt", "ok")],
    "abslink": [("dir", "app", None), ("file", "app/main.txt", "main"), ("link", "app/lib", "/usr/lib")],
    "linksonly": [("link", "lib", "/usr/lib"), ("link", "up", "../../outside/secret.txt")],
    "linkinside": [("file", "t.txt", "t"), ("link", "a", "t.txt"), ("link", "b", "a"), ("dir", "sub", None),
                   ("link", "sub/up", "../t.txt")],
    "fifo": [("fifo", "pipe", None), ("file", "ok.txt", "ok")],
}

TAR_FORMATS = {"tar": "w", "tar.gz": "w:gz", "tgz": "w:gz", "tar.bz2": "w:bz2", "tar.xz": "w:xz"}


def tar_bytes(entries):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for kind, name, data in entries:
            info = tarfile.TarInfo(name)
            info.mtime = 1700000000
            if kind == "file":
                raw = data.encode()
                info.size = len(raw)
                tar.addfile(info, io.BytesIO(raw))
                continue
            if kind == "dir":
                info.type, info.mode = tarfile.DIRTYPE, 0o755
            elif kind == "link":
                info.type, info.linkname = tarfile.SYMTYPE, data
            elif kind == "hard":
                info.type, info.linkname = tarfile.LNKTYPE, data
            elif kind == "fifo":
                info.type = tarfile.FIFOTYPE
            tar.addfile(info)
    return buf.getvalue()


def write_tars(case, entries):
    raw = tar_bytes(entries)
    for ext, mode in TAR_FORMATS.items():
        path = os.path.join(OUT, "%s.%s" % (case, ext))
        if mode == "w":
            with open(path, "wb") as f:
                f.write(raw)
        else:
            with tarfile.open(fileobj=io.BytesIO(raw)) as src, tarfile.open(path, mode) as dst:
                for member in src.getmembers():
                    dst.addfile(member, src.extractfile(member) if member.isfile() else None)
    plain = os.path.join(OUT, "%s.tar" % case)
    subprocess.run(["bsdtar", "--zstd", "-cf", os.path.join(OUT, "%s.tar.zst" % case), "@" + plain], check=True)


def write_zip(case, entries):
    if any(kind in ("hard", "fifo") for kind, _, _ in entries):
        return  # zip holds neither
    with zipfile.ZipFile(os.path.join(OUT, "%s.zip" % case), "w") as z:
        for kind, name, data in entries:
            if kind == "file":
                z.writestr(name, data)
            elif kind == "dir":
                z.writestr(zipfile.ZipInfo(name + "/"), "")
            elif kind == "link":
                info = zipfile.ZipInfo(name)
                info.create_system = 3  # Unix: the mode below is read
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                z.writestr(info, data)


def write_7z(case, entries):
    """7-Zip packs what is on disk: names that climb or are absolute come from
    -spf (full paths as given), links from -snl, hard links from -snh."""
    target = os.path.abspath(os.path.join(OUT, "%s.7z" % case))
    with tempfile.TemporaryDirectory() as tmp:
        work = os.path.join(tmp, "a", "b", "c")
        os.makedirs(work)
        made_outside = []
        names = []
        linked = [name for kind, name, _ in entries if kind == "link"]
        for kind, name, data in entries:
            if "\\" in name:
                return  # 7-Zip on Linux stores a backslash as a separator
            path = name if os.path.isabs(name) else os.path.normpath(os.path.join(work, name))
            if any(name.startswith(n + "/") for n in linked) or (os.path.lexists(path) and (kind != "dir" or os.path.islink(path))):
                # A second entry through an earlier one (a link, then a
                # file under its name): packed in a later run.
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if kind == "file":
                with open(path, "w") as f:
                    f.write(data)
            elif kind == "dir":
                os.makedirs(path, exist_ok=True)
            elif kind == "link":
                os.symlink(data, path)
            elif kind == "hard":
                if os.path.isabs(data) or data.startswith(".."):
                    return  # 7-Zip stores hard links only between packed files
                os.link(os.path.join(work, data), path)
            elif kind == "fifo":
                os.mkfifo(path)
            if os.path.isabs(name) and not path.startswith(tmp):
                made_outside.append(path)
            names.append(name)
        try:
            subprocess.run(["7zz", "a", "-y", "-snl", "-snh", "-spf", target] + names, cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            for path in made_outside:
                os.unlink(path)
        # The link-then-write cases: the file under the link's name, added
        # as a folder and file of the same names in a second run.
        later = [(kind, name, data) for kind, name, data in entries if kind == "file" and name not in names]
        if later:
            for kind, name, _ in entries:
                p = os.path.join(work, name)
                if kind == "link" and os.path.islink(p):
                    os.unlink(p)
            for kind, name, data in later:
                p = os.path.join(work, name)
                os.makedirs(os.path.dirname(p), exist_ok=True)
                with open(p, "w") as f:
                    f.write(data)
            subprocess.run(["7zz", "a", "-y", "-snl", "-spf", target] + [n for _, n, _ in later], cwd=work,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


for case, entries in CASES.items():
    write_tars(case, entries)
    write_zip(case, entries)
    write_7z(case, entries)

# Nothing in them: empty files, runs of zeros, and archives without entries.
for ext in ("tar", "tar.gz", "tgz", "tar.bz2", "tar.xz", "tar.zst", "zip", "7z", "rar"):
    open(os.path.join(OUT, "empty.%s" % ext), "wb").close()
    with open(os.path.join(OUT, "zeros.%s" % ext), "wb") as f:
        f.write(bytes(1 << 20))
with open(os.path.join(OUT, "noentries.tar"), "wb") as f:
    f.write(tar_bytes([]))
with tarfile.open(os.path.join(OUT, "noentries.tar.gz"), "w:gz"):
    pass
with zipfile.ZipFile(os.path.join(OUT, "noentries.zip"), "w"):
    pass
