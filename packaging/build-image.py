#!/usr/bin/env python3
"""Builds the container image for workflow engines and clusters from the
static Linux tarballs: one OCI archive holding a multi-platform image for
linux/amd64 and linux/arm64, written as build/packages/segmerge-VERSION-oci.tar.

Each platform's image is one layer, FROM scratch, of static programs only:
    /usr/local/bin/segmerge   from that processor's tarball
    /bin/bash                 from Debian's bash-static of that processor
    /bin/busybox              from Debian's busybox-static, with a link for
                              each of its tools (sh, ps, ls, ...)
    /usr/share/doc/*/copyright  the licence of each
    /data                     the working directory; /tmp, for the shells
No entry point, so that an engine runs its own command; PATH set.

The archive is written here, byte by byte, rather than by a container
engine, so that the same inputs give the same bytes whenever and wherever it
is built: every time in it is SOURCE_DATE_EPOCH, every owner root, every
list sorted, and the gzip headers carry no name or time. The Debian packages
are fetched with `apt-get download`, which needs the arm64 architecture
known to apt (`dpkg --add-architecture arm64 && apt-get update`); their
versions go in a label, since a rebuild needs the same ones.

    packaging/build-image.py VERSION
Prints the image index's digest, the one that `skopeo inspect` shows.
"""
import gzip
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile
import tempfile
import time

OUT = "build/packages"
PLATFORMS = {"amd64": "x86_64", "arm64": "aarch64"}  # Debian's name: the tarball's
PACKAGES = ("bash-static", "busybox-static")
PATH = "/usr/local/bin:/usr/local/sbin:/usr/bin:/usr/sbin:/bin:/sbin"
LICENSES = "MIT AND GPL-3.0-or-later AND GPL-2.0-only"  # segmerge, bash, busybox
MEDIA = {
    "layer": "application/vnd.oci.image.layer.v1.tar+gzip",
    "config": "application/vnd.oci.image.config.v1+json",
    "manifest": "application/vnd.oci.image.manifest.v1+json",
    "index": "application/vnd.oci.image.index.v1+json",
}


def sha256(data):
    return "sha256:" + hashlib.sha256(data).hexdigest()


def canonical(obj):
    return json.dumps(obj, sort_keys=True, separators=(",", ":")).encode()


def gzipped(data):
    buf = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=buf, compresslevel=9, mtime=0) as f:
        f.write(data)
    return buf.getvalue()


class Tree:
    """Files of a tar, added in any order, written sorted and stamped."""

    def __init__(self, epoch):
        self.epoch = epoch
        self.entries = {}

    def dir(self, path, mode=0o755):
        if not path.strip("/"):
            return
        parts = path.strip("/").split("/")
        for i in range(1, len(parts) + 1):
            sub = "/".join(parts[:i])
            self.entries.setdefault(sub, (tarfile.DIRTYPE, mode if i == len(parts) else 0o755, b""))

    def file(self, path, data, mode=0o644):
        self.dir(os.path.dirname(path))
        self.entries[path.strip("/")] = (tarfile.REGTYPE, mode, data)

    def link(self, path, target):
        self.dir(os.path.dirname(path))
        self.entries[path.strip("/")] = (tarfile.SYMTYPE, 0o777, target)

    def tar(self):
        buf = io.BytesIO()
        with tarfile.open(fileobj=buf, mode="w", format=tarfile.GNU_FORMAT) as t:
            for name in sorted(self.entries):
                kind, mode, data = self.entries[name]
                info = tarfile.TarInfo(name)
                info.type, info.mode, info.mtime = kind, mode, self.epoch
                info.uid = info.gid = 0
                info.uname = info.gname = "root"
                if kind == tarfile.SYMTYPE:
                    info.linkname = data
                    t.addfile(info)
                elif kind == tarfile.REGTYPE:
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
                else:
                    t.addfile(info)
        return buf.getvalue()


def fetch_debs(work):
    """Downloads each package for each platform; returns {(pkg, arch): (dir, version)}."""
    got = {}
    for arch in PLATFORMS:
        for pkg in PACKAGES:
            where = os.path.join(work, f"{pkg}-{arch}")
            os.makedirs(where)
            r = subprocess.run(["apt-get", "download", f"{pkg}:{arch}"], cwd=where,
                               capture_output=True, text=True)
            debs = [f for f in os.listdir(where) if f.endswith(".deb")]
            if r.returncode != 0 or len(debs) != 1:
                sys.exit(f"cannot download {pkg}:{arch}: {r.stderr.strip()}\n"
                         "apt must know the arm64 architecture: "
                         "dpkg --add-architecture arm64 && apt-get update")
            deb = os.path.join(where, debs[0])
            version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], check=True,
                                     capture_output=True, text=True).stdout.strip()
            subprocess.run(["dpkg-deb", "-x", deb, os.path.join(where, "root")], check=True)
            got[(pkg, arch)] = (os.path.join(where, "root"), version)
    return got


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tarball_binary(version, processor):
    path = f"{OUT}/segmerge-{version}-linux-{processor}.tar.gz"
    with tarfile.open(path) as t:
        return t.extractfile(f"segmerge-{version}-linux-{processor}/bin/segmerge").read()


def rootfs(epoch, version, arch, debs, applets):
    tree = Tree(epoch)
    tree.file("usr/local/bin/segmerge", tarball_binary(version, PLATFORMS[arch]), 0o755)
    tree.file("usr/share/doc/segmerge/copyright", read("packaging/debian/copyright"))
    bash, _ = debs[("bash-static", arch)]
    busybox, _ = debs[("busybox-static", arch)]
    tree.file("bin/bash", read(os.path.join(bash, "bin/bash-static")), 0o755)
    tree.file("bin/busybox", read(os.path.join(busybox, "bin/busybox")), 0o755)
    for pkg, root in (("bash-static", bash), ("busybox-static", busybox)):
        tree.file(f"usr/share/doc/{pkg}/copyright",
                  read(os.path.join(root, f"usr/share/doc/{pkg}/copyright")))
    for applet in applets:
        if applet not in tree.entries:  # the real bash stays bash
            tree.link(applet, "/bin/busybox")
    tree.dir("data")
    tree.dir("tmp", 0o1777)
    return tree.tar()


def labels(version, epoch, arch, debs):
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    revision = subprocess.run(["git", "rev-parse", "HEAD"], capture_output=True,
                              text=True).stdout.strip()
    out = {
        "org.opencontainers.image.title": "segmerge",
        "org.opencontainers.image.description":
            "Merge a directory of SEG files into one per-gene table",
        "org.opencontainers.image.version": version,
        "org.opencontainers.image.licenses": LICENSES,
        "org.opencontainers.image.created": created,
        "org.opencontainers.image.revision": revision,
        "segmerge.debian-packages": " ".join(
            f"{pkg}={debs[(pkg, arch)][1]}" for pkg in PACKAGES),
    }
    # The repository's public address, where the release is built from a
    # clone of it; never a path of this machine, which would differ per build.
    source = os.environ.get("SEGMERGE_SOURCE_URL", "")
    if source:
        out["org.opencontainers.image.source"] = source
    return out, created


def main():
    version = sys.argv[1]
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    blobs = {}

    def blob(data):
        digest = sha256(data)
        blobs[digest] = data
        return {"digest": digest, "size": len(data)}

    with tempfile.TemporaryDirectory() as work:
        debs = fetch_debs(work)
        busybox = os.path.join(debs[("busybox-static", "amd64")][0], "bin/busybox")
        applets = subprocess.run([busybox, "--list-full"], check=True, capture_output=True,
                                 text=True).stdout.split()
        manifests = []
        for arch in PLATFORMS:
            layer = rootfs(epoch, version, arch, debs, applets)
            label, created = labels(version, epoch, arch, debs)
            platform = {"architecture": arch, "os": "linux"}
            if arch == "arm64":
                platform["variant"] = "v8"
            config = dict(platform, created=created, config={
                "Env": [f"PATH={PATH}"], "WorkingDir": "/data", "Labels": label},
                rootfs={"type": "layers", "diff_ids": [sha256(layer)]},
                history=[{"created": created, "created_by": "packaging/build-image.py"}])
            manifest = {
                "schemaVersion": 2, "mediaType": MEDIA["manifest"],
                "config": dict(mediaType=MEDIA["config"], **blob(canonical(config))),
                "layers": [dict(mediaType=MEDIA["layer"], **blob(gzipped(layer)))],
            }
            manifests.append(dict(mediaType=MEDIA["manifest"], platform=platform,
                                  **blob(canonical(manifest))))
    index = {"schemaVersion": 2, "mediaType": MEDIA["index"], "manifests": manifests}
    top = blob(canonical(index))

    archive = Tree(epoch)
    archive.file("oci-layout", canonical({"imageLayoutVersion": "1.0.0"}))
    archive.file("index.json", canonical({
        "schemaVersion": 2, "mediaType": MEDIA["index"],
        "manifests": [dict(mediaType=MEDIA["index"],
                           annotations={"org.opencontainers.image.ref.name": f"segmerge:{version}"}, **top)],
    }))
    for digest, data in blobs.items():
        archive.file("blobs/sha256/" + digest.split(":")[1], data)
    path = f"{OUT}/segmerge-{version}-oci.tar"
    with open(path, "wb") as f:
        f.write(archive.tar())
    print(f"{path}: image index {top['digest']}")


if __name__ == "__main__":
    main()
