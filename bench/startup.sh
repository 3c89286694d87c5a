# What every script pays for each call of qx, before any work.
figure 3 'qx --version' /bin/true 100
figure 3 'qx --help' /bin/true 100

# A wrapped call that needs no credentials, of a tool that does nothing. GNU true would answer a lone option itself.
mkdir tools
ln -s /bin/true tools/gh
PATH=$PWD/tools:$PATH figure 6 'qx plugin run -- gh pr --help' /bin/true 100
