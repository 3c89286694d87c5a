# The main job, against the sandbox with a warm cache daemon.
start_sandbox Hundred=100 Thousand=1000

# references VAULT COUNT: the lines of an environment file.
references() {
  for ((i = 0; i < $2; i++)); do echo "SECRET_$i=qx://$1/Login $i/password"; done
}
references Hundred 1 >1.env
references Hundred 100 >100.env
references Thousand 1000 >1000.env
check 'a masked secret' test "$(qx run --env-file 100.env -- printenv SECRET_99)" = '<concealed by Torvane>'

# Against the least program that makes the request a warm read waits for, which does the same kinds of work as qx (the
# same libraries loaded, one handshake, the overview's sealing and opening), so that the ratio holds from one machine to
# the next; curl, which loads some thirty libraries more, only beside it.
g++ -std=c++20 -O2 -static-libstdc++ -static-libgcc -I"$root/src" -o least-read "$root/bench/least_read.cpp" \
  -lssl -lcrypto
check 'the least program to read the overview' ./least-read
CPU_LIMIT=1.3 figure 1.1 'qx read qx://Production/Database/password' ./least-read
figure 0.8 'qx read qx://Production/Database/password' "curl --silent --cacert certificate.pem $SANDBOX_ADDRESS"
memory 16 'qx read qx://Production/Database/password'
figure 2 'qx run --env-file 100.env -- true' 'qx run --env-file 1.env -- true'

# The alphabet of the secrets is part of this one, so that the masker cannot rule the text out at a glance.
head --bytes=768M /dev/urandom | base64 --wrap=0 >gibibyte
figure 4 'qx run --env-file 100.env -- cat gibibyte' "sh -c 'cat gibibyte | cat'" 1
memory 100 'qx run --env-file 100.env -- cat gibibyte'
figure 1.5 'qx run --env-file 1000.env -- cat gibibyte' 'qx run --env-file 100.env -- cat gibibyte' 1
rm gibibyte
