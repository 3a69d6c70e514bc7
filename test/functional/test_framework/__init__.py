"""The functional tests' framework: the peer-to-peer frame codec, raw peers, and the programs under test
started on free loopback ports in temporary directories. Standard library only."""
