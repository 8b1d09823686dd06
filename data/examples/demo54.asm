; Demo program for a PIC16C54 on the 12-bit emulators.
; Shifts a bit along PORTB and counts the passes, with a subroutine call per step.

        processor 16c54
        include "p16c54.inc"
        __config _XT_OSC & _WDT_OFF & _CP_OFF

PATTERN equ     0x08            ; the bit shown on PORTB
PASSES  equ     0x09            ; completed shifts
        
        org     0x0000
start:
        movlw   0x00
        tris    PORTB           ; PORTB all outputs
        clrf    PASSES
        movlw   0x01
        movwf   PATTERN
loop:
        movf    PATTERN, W
        movwf   PORTB
        call    advance
        goto    loop

advance:
        bcf     STATUS, C
        rlf     PATTERN, F
        btfsc   STATUS, C
        incf    PASSES, F
        btfsc   STATUS, C
        bsf     PATTERN, 0
        retlw   0

        org     0x01FF
        goto    start           ; reset vector

        end
