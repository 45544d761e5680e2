#!/usr/bin/env bash
# Tries the container image as pipelines and clusters run it, with podman:
#   - the bundled example's table, byte for byte, with the run's folder
#     mounted read-only at /data, as root and as an unprivileged user, and
#     with the lower limits that docs/containers.md gives for root;
#   - bash and the busybox tools that workflow engines call (ps among them);
#   - a missing folder: the listing failure and status 1 through podman run.
# The arm64 image cannot run on this processor without binfmt_misc: its
# segmerge must be the aarch64 tarball's binary byte for byte, and its
# programs are started under qemu-user instead.
#
#   packaging/build-packages.sh && packaging/check-image.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/packages
archive=$(echo "$out"/segmerge-*-oci.tar)
version=$(basename "$archive" -oci.tar)
version=${version#segmerge-}
image=localhost/segmerge:$version
work=$(mktemp -d)
trap 'podman rmi -f "$image" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# runc, not crun, which cannot set up its cgroups or limits on every host
# (hybrid cgroups); limits low enough to be granted inside a sandbox.
cat >"$work/containers.conf" <<'EOF'
[containers]
default_ulimits = ["nofile=4096:4096", "nproc=1024:1024"]
[engine]
runtime = "runc"
EOF
export CONTAINERS_CONF=$work/containers.conf

echo "image index $(skopeo inspect --raw "oci-archive:$archive" | sha256sum | cut -d' ' -f1)," \
  "$(stat -c %s "$archive") bytes:"
skopeo inspect --raw "oci-archive:$archive"
echo
podman load -q -i "$archive"
run() { podman run --rm --network=none -v "$PWD/examples/liver-run:/data:ro" "$@"; }

run "$image" segmerge . | cmp - examples/liver-run.expected.tsv
echo "podman run: the example's table"
# docs/containers.md's recipe for root in a sandbox, without the file above:
# the limits asked for on the command line.
env -u CONTAINERS_CONF podman run --rm --network=none --ulimit nofile=4096:4096 \
  --ulimit nproc=1024:1024 -v "$PWD/examples/liver-run:/data:ro" "$image" segmerge . |
  cmp - examples/liver-run.expected.tsv
echo "podman run --ulimit nofile=4096:4096 --ulimit nproc=1024:1024: the example's table"
run --user 1000:1000 "$image" segmerge . | cmp - examples/liver-run.expected.tsv
echo "podman run --user 1000:1000: the example's table"
got=$(run "$image" bash -c 'segmerge . | head -n 1; ps -o comm | grep -c "^ps$"')
[ "$got" = "$(printf 'gene\tclusterDist\tclusters\n1')" ] || {
  echo "bash -c in the image gave: $got" >&2
  exit 1
}
echo "podman run bash -c: a pipe of segmerge and head, and ps"
status=0
got=$(podman run --rm --network=none "$image" segmerge missing) || status=$?
if [ "$got" != "Error happened in the file listing step!" ] || [ "$status" != 1 ]; then
  echo "a missing folder gave status $status: $got" >&2
  exit 1
fi
echo "podman run on a missing folder: the listing failure, status 1"

# Each platform's segmerge is its tarball's, byte for byte.
for arch in amd64:x86_64 arm64:aarch64; do
  skopeo copy -q --override-arch "${arch%%:*}" "oci-archive:$archive" "dir:$work/${arch%%:*}"
  layer=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["layers"][0]["digest"].split(":")[1])' \
    "$work/${arch%%:*}/manifest.json")
  mkdir "$work/${arch%%:*}/root" "$work/${arch%%:*}/tarball"
  tar -xzf "$work/${arch%%:*}/$layer" -C "$work/${arch%%:*}/root"
  tar -xzf "$out/segmerge-$version-linux-${arch#*:}.tar.gz" -C "$work/${arch%%:*}/tarball"
  cmp "$work/${arch%%:*}/root/usr/local/bin/segmerge" \
    "$work/${arch%%:*}/tarball/segmerge-$version-linux-${arch#*:}/bin/segmerge"
  echo "${arch%%:*} image: segmerge is the ${arch#*:} tarball's binary"
done
arm=$work/arm64/root
(cd examples && qemu-aarch64 "$arm/usr/local/bin/segmerge" liver-run) |
  cmp - examples/liver-run.expected.tsv
qemu-aarch64 "$arm/bin/bash" -c 'echo "arm64 image under qemu-aarch64: bash $BASH_VERSION"'
qemu-aarch64 "$arm/bin/busybox" sh -c 'echo "arm64 image under qemu-aarch64: busybox sh"'
