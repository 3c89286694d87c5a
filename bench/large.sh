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
# The same wrapper for each, as the small account needs one.
figure 1.1 "env QX_CACHE=true $large" "env QX_CACHE=false $large"
figure 1.3 "env QX_ACCOUNT=$QX_ACCOUNT $large" \
  "env SSL_CERT_FILE=small/certificate.pem QX_ACCOUNT=small $small"

