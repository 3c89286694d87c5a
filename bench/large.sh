# A large account costs what the command needs: a read of one vault by its ID in an account of a thousand, against the
# same read with the cache off and in an account of three.
vaults=()
for ((i = 0; i < 997; i++)); do vaults+=("Vault$i=1"); done
start_sandbox "${vaults[@]}"
add_sandbox small
check 'an account of 1,000 vaults' test "$(qx vault list --format json | jq length)" -eq 1000
large="qx read qx://$(qx vault get Production --format json | jq -r .id)/Database/password"
small="qx read qx://$(env SSL_CERT_FILE=small/certificate.pem QX_ACCOUNT=small qx vault get Production \
  --format json | jq -r .id)/Database/password"
check 'the secret by its vault ID' test "$($large)" = db-s3cret
# The daemon holds one user's objects at a time, and the small account's sign-in took the listing's place.
check 'the listing of 1,000 vaults in the daemon' qx vault list --format json >/dev/null
# The same wrapper for each, as the small account needs one.
figure 1.1 "env QX_CACHE=true $large" "env QX_CACHE=false $large"
figure 1.3 "env QX_ACCOUNT=$QX_ACCOUNT $large" \
  "env SSL_CERT_FILE=small/certificate.pem QX_ACCOUNT=small $small"

# References by title find their items through an index of the vault, as those by ID need none.
start_sandbox TenThousand=10000 Fifty=50000
qx item list --vault TenThousand --format json | jq -r '
  [.[] | select(.title | test("^Login [0-9]+$")) | [(.title | ltrimstr("Login ") | tonumber), .id]]
  | sort | .[:1000][] | @tsv' >ids
check '1,000 items to name' test "$(wc -l <ids)" -eq 1000
while read -r i id; do echo "SECRET_$i=qx://TenThousand/Login $i/password"; done <ids >titles.env
while read -r i id; do echo "SECRET_$i=qx://TenThousand/$id/password"; done <ids >ids.env
check 'the same secret by title and by ID' test "$(qx run --env-file titles.env --no-masking -- printenv SECRET_999)" = \
  "$(qx run --env-file ids.env --no-masking -- printenv SECRET_999)"
figure 1.5 'qx run --env-file titles.env -- true' 'qx run --env-file ids.env -- true' 10

# A lookup by title keeps of a vault's listing only what it matches.
check 'a vault of 50,000 items' test "$(qx item list --vault Fifty --format json | jq length)" -eq 50000
memory 64 "qx item get 'Login 7' --vault Fifty --fields username"
