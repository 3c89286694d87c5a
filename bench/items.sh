# A large account, with a warm cache daemon.
start_sandbox Large=10000
check '10,000 items' test "$(qx item list --format json | jq length)" -ge 10000
figure 15 'qx item list --format json' 'qx read qx://Production/Database/password' 5
memory 150 'qx item list --format json'

start_sandbox Thousand=1000 TenThousand=10000
figure 11 'qx item list --format json --vault TenThousand' 'qx item list --format json --vault Thousand' 5

# A document of 100 MiB may take three and a half times that.
head --bytes=100M /dev/urandom >document
memory 350 'qx document create document --title Large --vault Production'
memory 350 'qx document get Large --vault Production --out-file copy'
check 'the document to come back unchanged' cmp document copy
rm document copy
