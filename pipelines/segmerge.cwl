#!/usr/bin/env cwl-runner
# segmerge as a CWL tool, for cwltool, Toil, Arvados and the other runners of
# CWL. segmerge reads its folder below the working directory, and a runner
# hands a Directory input over as an absolute path, so the folder is staged
# into the working directory and named there by its basename.
cwlVersion: v1.2
class: CommandLineTool
label: segmerge
doc: |
  Merges a folder of SEG files (*_1000_SEGs.txt, each line a gene name, a tab
  and a cluster label) into one table with a row per gene: how many lines
  named it, and where each was seen, as sample:cluster entries joined by "|".

requirements:
  InitialWorkDirRequirement:
    listing:
      - $(inputs.run_dir)

hints:
  # Loaded from the release's image archive: podman load -i segmerge-1.0.0-oci.tar
  DockerRequirement:
    dockerPull: localhost/segmerge:1.0.0

# segmerge writes its failure line where the table would go. A failed run's
# output is moved to standard error, where the runner's log shows it, and
# removed, so that no failure line is ever collected as the table. The names
# are the shell's arguments, never part of its script.
baseCommand:
  - sh
  - -c
  - 'segmerge "$1" > "$2" || { status=$?; cat "$2" >&2; rm -f "$2"; exit $status; }'
  - segmerge

inputs:
  run_dir:
    type: Directory
    doc: the run's folder of SEG files
    inputBinding:
      position: 1
      valueFrom: $(self.basename)

arguments:
  - position: 2
    valueFrom: $(inputs.run_dir.basename).table.tsv

outputs:
  table:
    type: File
    doc: the per-gene table
    outputBinding:
      glob: $(inputs.run_dir.basename).table.tsv

# 1: a failure line instead of the table; 2: no folder given.
successCodes: [0]
permanentFailCodes: [1, 2]
