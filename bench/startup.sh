# What every script pays for each call of qx, before any work.
figure 3 'qx --version' /bin/true
figure 3 'qx --help' /bin/true
