# The main job, against the sandbox with a warm cache daemon.
start_sandbox Hundred=100 Thousand=1000
pushd "$scratch" >/dev/null

# references VAULT COUNT: the lines of an environment file.
references() {
  for ((i = 0; i < $2; i++)); do echo "SECRET_$i=qx://$1/Login $i/password"; done
}
references Hundred 1 >1.env
references Hundred 100 >100.env
references Thousand 1000 >1000.env

figure 1.5 'qx read qx://Production/Database/password' "curl --silent --cacert certificate.pem $SANDBOX_ADDRESS"
memory 25 'qx read qx://Production/Database/password'
figure 2 'qx run --env-file 100.env -- true' 'qx run --env-file 1.env -- true'

head --bytes=768M /dev/urandom | base64 --wrap=0 >gibibyte
figure 4 'qx run --env-file 100.env -- cat gibibyte' "sh -c 'cat gibibyte | cat'" --runs=5
memory 100 'qx run --env-file 100.env -- cat gibibyte'
figure 1.5 'qx run --env-file 1000.env -- cat gibibyte' 'qx run --env-file 100.env -- cat gibibyte' --runs=5
rm gibibyte

popd >/dev/null
