# A document of a gibibyte, each way, against reading it once for its hash. The sandbox keeps every upload in memory,
# so the uploads are few and it starts afresh for them.
start_sandbox
head --bytes=1G /dev/urandom >gibibyte

memory 48 'qx document create gibibyte --title Gibibyte'
figure 3 'qx document edit Gibibyte gibibyte' 'sha256sum gibibyte' 1 2

memory 48 'qx document get Gibibyte --out-file copy --force'
check 'the document back whole' cmp gibibyte copy
figure 3 'qx document get Gibibyte --out-file copy --force' 'sha256sum gibibyte' 1
memory 48 'qx document get Gibibyte | cat'
rm gibibyte copy
start_sandbox
