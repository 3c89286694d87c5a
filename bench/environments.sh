# The cost of the SDK core, for an Environment with 20 secrets.
start_sandbox

qx environment create Bench >/dev/null
for ((i = 0; i < 20; i++)); do
  qx environment secret create "SECRET_$i" --environment Bench --value "$RANDOM$RANDOM" >/dev/null
done

figure 2.5 'qx environment secret list Bench' 'qx read qx://Production/Database/password'
