# SPDX-License-Identifier: GPL-2.0-or-later
##
## studio2dump: a libsigrokdecode protocol decoder for the cartridge adapter.
## The line protocol is described at the top of src/port/protocol.cpp.
##

import sigrokdecode as srd

# Channel indices, in the order of `channels` below: the bit order of the line map in
# src/port/port.h (data bits 0 to 5, then DATAIN), which also gives each line's name and pin.
ADDRDATA, ADDRCLOCK, DATACLOCK, DATALOAD, ADDRPHASE, HIGHLATCH, DATAIN = range(7)

# Annotation classes.
A_ADDRBIT, A_ADDRESS, A_DATABIT, A_READ, A_WARNING = range(5)


class Decoder(srd.Decoder):
    api_version = 3
    id = 'studio2'
    name = 'Studio II adapter'
    longname = 'studio2dump cartridge adapter'
    desc = 'RCA Studio II cartridge reads through the studio2dump parallel-port adapter.'
    license = 'gplv2+'
    inputs = ['logic']
    outputs = []
    tags = ['Retro computing', 'Memory']
    channels = (
        {'id': 'addrdata', 'name': 'ADDRDATA', 'desc': 'Address bit (pin 2)'},
        {'id': 'addrclock', 'name': 'ADDRCLOCK', 'desc': 'Address clock (pin 3)'},
        {'id': 'dataclock', 'name': 'DATACLOCK', 'desc': 'Data clock (pin 4)'},
        {'id': 'dataload', 'name': 'DATALOAD', 'desc': 'Load, active low (pin 5)'},
        {'id': 'addrphase', 'name': 'ADDRPHASE', 'desc': 'Address phase (pin 6)'},
        {'id': 'highlatch', 'name': 'HIGHLATCH', 'desc': 'High byte latch (pin 7)'},
        {'id': 'datain', 'name': 'DATAIN', 'desc': 'Data bit (pin 10, ACK)'},
    )
    annotations = (
        ('addrbit', 'Address bit'),
        ('address', 'Address'),
        ('databit', 'Data bit'),
        ('read', 'Byte read'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('addrbits', 'Address bits', (A_ADDRBIT,)),
        ('addresses', 'Addresses', (A_ADDRESS,)),
        ('databits', 'Data bits', (A_DATABIT,)),
        ('reads', 'Reads', (A_READ,)),
        ('warnings', 'Warnings', (A_WARNING,)),
    )
    binary = (
        ('bytes', 'Bytes read, in order'),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.read_start = None  # where the address phase of the read under way began
        self.bits = []          # address bits since the last latch or load: (bit, sample)
        self.high = None        # the latched high byte: (value, first sample)
        self.data = None        # data bits since the load: (bit, sample); None outside a data phase
        self.address = None

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        self.out_binary = self.register(srd.OUTPUT_BINARY)

    def warn(self, text):
        self.put(self.samplenum, self.samplenum, self.out_ann, [A_WARNING, [text]])

    def put_bits(self, bits, cls, end):
        for i, (bit, ss) in enumerate(bits):
            es = bits[i + 1][1] if i + 1 < len(bits) else end
            self.put(ss, es, self.out_ann, [cls, [str(bit)]])

    def value(self, bits):
        v = 0
        for bit, _ in bits:
            v = v << 1 | bit
        return v

    def on_addrclock(self, pins):
        if not pins[ADDRPHASE]:
            self.warn('Address clock while ADDRPHASE is low')
        self.bits.append((pins[ADDRDATA], self.samplenum))

    def on_highlatch(self, pins):
        if not pins[ADDRPHASE]:
            self.warn('HIGHLATCH while ADDRPHASE is low')
        if len(self.bits) != 8:
            self.warn('%d address clocks before the latch, not 8' % len(self.bits))
        if self.high is not None:
            self.warn('Second latch in one read')
        start = self.bits[0][1] if self.bits else self.samplenum
        self.put_bits(self.bits, A_ADDRBIT, self.samplenum)
        self.high = (self.value(self.bits) & 0xff, start)
        self.bits = []

    def on_dataload(self, pins):
        if pins[ADDRPHASE]:
            self.warn('Load while ADDRPHASE is high')
        if self.high is None:
            self.warn('Load without a latched high byte')
        if len(self.bits) != 8:
            self.warn('%d address clocks before the load, not 8' % len(self.bits))
        high, start = self.high if self.high is not None else (0, self.samplenum)
        self.put_bits(self.bits, A_ADDRBIT, self.samplenum)
        self.address = high << 8 | (self.value(self.bits) & 0xff)
        a = '%04X' % self.address
        self.put(start, self.samplenum, self.out_ann, [A_ADDRESS, ['Address ' + a, 'A ' + a, a]])
        self.bits = []
        self.high = None
        self.data = []

    def on_dataclock(self, pins, before):
        if self.data is None or pins[ADDRPHASE]:
            self.warn('Data clock outside a read')
            return
        if not pins[DATALOAD]:
            self.warn('Data clock while DATALOAD is low')
        # The bit is DATAIN as it stood just before the edge: the edge itself brings up the next.
        self.data.append((before[DATAIN], self.samplenum))

    def on_addrphase_rise(self):
        if self.data is not None:
            if len(self.data) != 8:
                self.warn('%d data clocks, not 8' % len(self.data))
            self.put_bits(self.data, A_DATABIT, self.samplenum)
            byte = self.value(self.data) & 0xff
            a, b = '%04X' % self.address, '%02X' % byte
            ss = self.read_start if self.read_start is not None else self.data[0][1]
            self.put(ss, self.samplenum, self.out_ann,
                     [A_READ, ['Read %s: %s' % (a, b), '%s: %s' % (a, b), b]])
            self.put(ss, self.samplenum, self.out_binary, [0, bytes([byte])])
        elif self.bits or self.high is not None:
            self.warn('Read abandoned before its load')
        self.data = None
        self.bits = []
        self.high = None
        self.read_start = self.samplenum

    def decode(self):
        before = None
        while True:
            pins = self.wait([{ADDRCLOCK: 'r'}, {HIGHLATCH: 'r'}, {DATALOAD: 'f'}, {DATACLOCK: 'r'},
                              {ADDRPHASE: 'r'}, {ADDRPHASE: 'f'}, {DATAIN: 'e'}])
            if before is None:
                before = pins
            if self.matched[0]:
                self.on_addrclock(pins)
            if self.matched[1]:
                self.on_highlatch(pins)
            if self.matched[2]:
                self.on_dataload(pins)
            if self.matched[3]:
                self.on_dataclock(pins, before)
            if self.matched[4]:
                self.on_addrphase_rise()
            if self.matched[5] and (len(self.bits) != 8 or self.high is None):
                self.warn('ADDRPHASE fell before the address was complete')
            before = pins
