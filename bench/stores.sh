# A warm read against the local password stores that people compare it with: one GnuPG-encrypted entry, its agent
# running, and no network.
start_sandbox

export GNUPGHOME=$scratch/gnupg PASSWORD_STORE_DIR=$scratch/password-store
mkdir -m 700 "$GNUPGHOME" "$PASSWORD_STORE_DIR"
gpg --batch --quiet --passphrase '' --quick-generate-key bench@example.invalid default default never 2>/dev/null
key=$(gpg --list-keys --with-colons | awk -F: '/^fpr/ { print $10; exit }')
echo "$key" >"$PASSWORD_STORE_DIR/.gpg-id"
printf 's3cret\n' | gpg --batch --quiet --encrypt --recipient "$key" --output "$PASSWORD_STORE_DIR/x.gpg" 2>/dev/null
check 'gopass to read the entry' test "$(gopass show x)" = s3cret

figure 0.7 'qx read qx://Production/Database/password' 'gopass show x'
gpgconf --kill gpg-agent
