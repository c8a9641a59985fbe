# SPDX-License-Identifier: GPL-2.0-or-later
##
## studio2dump: a libsigrokdecode protocol decoder for the cartridge adapter.
##

'''
The studio2dump cartridge adapter on a PC parallel port: a 16-bit address goes out serially on
ADDRDATA/ADDRCLOCK, high byte first, with a HIGHLATCH pulse between the two bytes; a low pulse on
DATALOAD loads the addressed byte, which comes back on DATAIN, top bit first, one bit per
DATACLOCK pulse. ADDRPHASE is high while the address goes out and low while the byte comes back.

The decoder shows each address bit, each address, each data bit and each read
("Read 0455: AA"), warns of anything outside the protocol, and writes the bytes read as binary
output, so that `sigrok-cli ... -B studio2` gives an image to hold against ROM.BIN.
'''

from .pd import Decoder
