#!/usr/bin/env bash
# Runs the pipeline recipes of pipelines/ as a pipeline author runs them, on
# the release's packages, each table compared byte for byte with the bundled
# example's:
#   - the Snakemake rule (pipelines/Snakefile), with the x86-64 tarball's
#     segmerge on PATH; again after a SEG file changed, which must make the
#     table again; on a run whose name holds a space, and on one named by
#     its absolute path, which must give the table and leave no stray file;
#     then on a folder that Snakemake cannot find, which must fail, leave no
#     table, and log the failure line;
#   - the CWL tool (pipelines/segmerge.cwl): validated, run with
#     cwltool --no-container, and on a missing folder, which must fail with
#     its line in the log and no table;
#   - the same CWL tool with cwltool --podman, in the release's image, as an
#     unprivileged user with rootless podman. cwltool --podman always adds
#     --userns=keep-id, which podman refuses as root, and cwltool then waits
#     for a container id for ever: so a user is made for the check, with
#     ranges in /etc/subuid and /etc/subgid, and removed after it.
# Every runner is started under timeout.
#
#   packaging/build-packages.sh && packaging/check-pipelines.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
want=$top/examples/liver-run.expected.tsv
archive=$(echo "$top"/build/packages/segmerge-*-oci.tar)
work=$(mktemp -d)
chmod 755 "$work" # the check's user must reach its files
user=segmerge-pipelines
made_user=false
cleanup() {
  if $made_user; then
    (cd / && timeout 120 su "$user" -c "podman system reset --force" >/dev/null 2>&1) || true
    pkill -KILL -u "$user" || true # rootless podman's pause process
    userdel --remove "$user" >/dev/null 2>&1 || true
    sed -i "/^$user:/d" /etc/subuid /etc/subgid
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A runner that waits for ever is a failure, not a hung CI.
run() { timeout 300 "$@"; }

tar -xzf "$top"/build/packages/segmerge-*-linux-x86_64.tar.gz -C "$work"
PATH=$(echo "$work"/segmerge-*-linux-x86_64/bin):$PATH
export PATH

# Snakemake, as a pipeline's folder holds it: the rule, and the run's folder.
mkdir "$work/snakemake"
cp -r examples/liver-run pipelines/Snakefile "$work/snakemake/"
cp -r examples/liver-run "$work/snakemake/absolute-run"
cp -r examples/liver-run "$work/snakemake/my run"
cd "$work/snakemake"
run snakemake --cores 1 liver-run.table.tsv >log.txt 2>&1 || { cat log.txt; exit 1; }
cmp liver-run.table.tsv "$want"
echo "snakemake $(snakemake --version): the example's table"
# A SEG file changed after the table was made: the table follows it.
printf 'MKI67\tS-phase\n' >>liver-run/liverB_1000_SEGs.txt
run snakemake --cores 1 liver-run.table.tsv >log.txt 2>&1 || { cat log.txt; exit 1; }
grep -q "Updated input files" log.txt || { cat log.txt; exit 1; }
grep -q "^MKI67	1	liverB:S-phase$" liver-run.table.tsv
echo "snakemake: a changed SEG file makes the table again"
for target in "my run.table.tsv" "$PWD/absolute-run.table.tsv"; do
  before=$(ls)
  run snakemake --cores 1 "$target" >log.txt 2>&1 || { cat log.txt; exit 1; }
  cmp "$target" "$want"
  # The table is the one new file: no word of the target went astray.
  [ "$(ls | grep -vxF -- "$(basename "$target")" | grep -v '^log.txt$')" = \
    "$(echo "$before" | grep -v '^log.txt$')" ] || { echo "snakemake left a stray file" >&2; ls; exit 1; }
done
echo "snakemake: a run named with a space, and one named by its absolute path, give the table"
target=missing.table.tsv
if run snakemake --cores 1 "$target" >log.txt 2>&1; then
  echo "snakemake made $target" >&2
  exit 1
fi
[ ! -e "$target" ] || { echo "snakemake kept $target" >&2; exit 1; }
grep -q "Error happened in the file listing step!" log.txt || { cat log.txt; exit 1; }
echo "snakemake: a missing folder fails, leaves no table, and logs why"

# CWL, the tool and its job file beside the example, as in the repository.
mkdir "$work/cwl"
cp -r "$top/pipelines" "$top/examples" "$work/cwl/"
cd "$work/cwl"
run cwltool --validate pipelines/segmerge.cwl >log.txt 2>&1 || { cat log.txt; exit 1; }
echo "cwltool --validate: pipelines/segmerge.cwl is valid CWL"
run cwltool --no-container --outdir out pipelines/segmerge.cwl pipelines/liver-run.job.yml \
  >log.txt 2>&1 || { cat log.txt; exit 1; }
cmp out/liver-run.table.tsv "$want"
echo "cwltool $(cwltool --version | awk '{ print $2 }') --no-container: the example's table"
printf 'run_dir:\n  class: Directory\n  path: nothere\n' >missing.yml
if run cwltool --no-container --outdir missing pipelines/segmerge.cwl missing.yml >log.txt 2>&1; then
  echo "cwltool succeeded on a missing folder" >&2
  exit 1
fi
grep -q "permanentFail" log.txt
grep -q "Error happened in the file listing step!" log.txt
[ ! -e missing/nothere.table.tsv ] || { echo "cwltool kept the failure as the table" >&2; exit 1; }
echo "cwltool --no-container: a missing folder is a permanent failure, logged, with no table"

# The same in the image, as an unprivileged user with rootless podman.
useradd --create-home --shell /bin/bash "$user"
made_user=true
echo "$user:300000:65536" >>/etc/subuid
echo "$user:300000:65536" >>/etc/subgid
cp "$archive" "$work/cwl/image.tar"
chown -R "$user" "$work/cwl"
as_user() { run su "$user" -c "cd '$work/cwl' && $1"; }
as_user "podman load --quiet -i image.tar" >/dev/null
as_user "cwltool --podman --outdir podman pipelines/segmerge.cwl pipelines/liver-run.job.yml" \
  >log.txt 2>&1 || { cat log.txt; exit 1; }
cmp podman/liver-run.table.tsv "$want"
echo "cwltool --podman, rootless, in $(as_user "podman images --format '{{.Repository}}:{{.Tag}}'" 2>/dev/null): the example's table"
