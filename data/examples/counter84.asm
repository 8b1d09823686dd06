; Example project for a PIC16F84 (14-bit core), MPASM syntax.
; Fills a table in RAM through FSR and INDF, sums it in a loop with a subroutine call,
; shows the sum on PORTB and writes it to data EEPROM byte 0 after every pass. FLAGS.0
; is set once the 8-bit sum has overflowed: watch it in the watch list.

        processor 16f84
        include "p16f84.inc"
        errorlevel -302         ; bank switching is done by hand below
        __config _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF

COUNT   equ     0x0C            ; loop counter
SUM     equ     0x0D            ; sum of the table entries
FLAGS   equ     0x0E            ; bit 0: the sum has overflowed
TABLE   equ     0x20            ; the table, addressed through FSR
TABLEN  equ     8               ; its length
EESUM   equ     0x00            ; EEPROM byte that receives the sum

        org     0x0000
        goto    start

        org     0x0005
start:
        bsf     STATUS, RP0
        clrf    TRISB           ; PORTB all outputs
        bcf     STATUS, RP0
        clrf    PORTB
        movlw   TABLE           ; table[i] := 11h * (i + 1)
        movwf   FSR
        movlw   TABLEN
        movwf   COUNT
        movlw   0x11
filltab:
        movwf   INDF
        addlw   0x11
        incf    FSR, F
        decfsz  COUNT, F
        goto    filltab

main:
        clrf    SUM
        bcf     FLAGS, 0
        movlw   TABLE
        movwf   FSR
        movlw   TABLEN
        movwf   COUNT
sum:
        movf    INDF, W         ; W := the next table entry
        call    accumulate
        incf    FSR, F
        decfsz  COUNT, F
        goto    sum
        movf    SUM, W
        movwf   PORTB
        call    save_sum
        goto    main

accumulate:                     ; SUM := SUM + W, FLAGS.0 set on a carry
        addwf   SUM, F
        btfsc   STATUS, C
        bsf     FLAGS, 0
        return

save_sum:                       ; EEPROM[EESUM] := SUM, unless a write is still running
        bsf     STATUS, RP0
        btfsc   EECON1, WR
        goto    save_done
        bcf     STATUS, RP0
        movlw   EESUM
        movwf   EEADR
        movf    SUM, W
        movwf   EEDATA
        bsf     STATUS, RP0
        bsf     EECON1, WREN
        movlw   0x55
        movwf   EECON2
        movlw   0xAA
        movwf   EECON2
        bsf     EECON1, WR
        bcf     EECON1, WREN
save_done:
        bcf     STATUS, RP0
        return

        end
